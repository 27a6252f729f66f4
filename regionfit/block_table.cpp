/*
 * Keeps block table rows, cutting each row's name, size name and alignment name to kMaxRowName
 * characters before storing it. Lookup is by exact name, and the earliest added row wins when
 * names repeat.
 */
#include "regionfit/block_table.h"

#include <utility>

namespace regionfit {

namespace {

void Cut(std::string& name) {
    if (name.size() > kMaxRowName) {
        name.resize(kMaxRowName);
    }
}

}  // namespace

void BlockTable::Add(blockStruct row) {
    Cut(row.name);
    Cut(row.sizeName);
    Cut(row.alignmentName);
    rows_.push_back(std::move(row));
}

const blockStruct* BlockTable::Find(std::string_view name) const {
    for (const blockStruct& row : rows_) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace regionfit
