/*
 * Serves an EventLineSource from an in-memory table of rows, so tests can build a capture without
 * files. Each accessor looks up the row by record index. When the index is outside the table it
 * falls back to class 0, time 0 or a yellow "Invalid Line". Format also counts every call in the
 * mutable formatted field, which tests read to prove that only the needed lines were made. Cycling
 * builds a table whose class repeats every nine records.
 */
#pragma once
// A line source from a table of (class, time, text) rows, for tests.

#include <string>
#include <vector>

#include "viewer/eventbuffer/event_line_source.h"

namespace kvo::eventbuffer_test {

struct FakeRow {
    int32_t textClass;
    double time;
    std::string text;
};

class FakeLineSource : public EventLineSource {
  public:
    FakeLineSource() = default;
    explicit FakeLineSource(std::vector<FakeRow> rows) : rows(std::move(rows)) {}

    int32_t RecordCount() const override { return static_cast<int32_t>(rows.size()); }
    int32_t TextClassOf(int32_t i) const override { return Valid(i) ? Row(i).textClass : 0; }
    double TimeOf(int32_t i) const override { return Valid(i) ? Row(i).time : 0.0; }
    // Counts even invalid indexes, so the tally is the number of Format calls, not the number of
    // good lines.
    FormattedEventLine Format(int32_t i) const override {
        ++formatted;
        if (!Valid(i))
            return {"Invalid Line", 10, Color{255, 255, 0}, 0.0};
        return {Row(i).text, Row(i).textClass, Color{0, 0, 255}, Row(i).time};
    }

    // A capture of `count` records cycling through the listed classes, one
    // microsecond apart: "<time> <class name> <index>".
    static FakeLineSource Cycling(int32_t count) {
        static const std::vector<std::pair<int32_t, const char*>> kClasses = {
            {1, "Task"}, {8, "SSR"},  {2, "LSR"},  {3, "ISR"},  {13, "Portal"},
            {6, "Err"},  {9, "Invk"}, {4, "User"}, {10, "end"},
        };
        std::vector<FakeRow> rows;
        for (int32_t i = 0; i < count; ++i) {
            const auto& [cls, name] = kClasses[static_cast<std::size_t>(i) % kClasses.size()];
            // Record i sits at i microseconds, and std::to_string prints six decimals, so record 7
            // (index 7, User) reads "0.000007 User 7".
            const double t = i * 1e-6;
            rows.push_back({cls, t, std::to_string(t) + " " + name + " " + std::to_string(i)});
        }
        return FakeLineSource(std::move(rows));
    }

    std::vector<FakeRow> rows;
    // Mutable so the const Format can count; tests may also reset it to zero between steps.
    mutable int formatted = 0;

  private:
    // Guards negative and past-the-end indexes before Row indexes the vector without a check.
    bool Valid(int32_t i) const { return i >= 0 && i < RecordCount(); }
    const FakeRow& Row(int32_t i) const { return rows[static_cast<std::size_t>(i)]; }
};

}  // namespace kvo::eventbuffer_test
