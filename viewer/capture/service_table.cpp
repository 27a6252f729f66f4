/*
 * Resolves the service ids found in a capture to names and to the kinds of their return value and
 * parameters, then formats raw values by kind. Two constant row arrays hold the services: one for
 * current kernels, and one for older kernels that is read through either of two id columns.
 * ForKernel picks the array and column from the kernel version. LookupService scans rows up to the
 * all-zero terminator and returns a row index, which ReturnKind, ParameterKind and ParameterCount
 * then read from the same table. The free functions repeat ForKernel on every call, so a row index
 * means something only together with the version that produced it.
 */
#include "viewer/capture/service_table.h"

#include <iterator>

#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

// In both tables the first seven rows stand for services the table does not
// know (row i has i handle parameters) and the last row ends the table.

// Kernels 0x520 and later.
constexpr ServiceRow kCurrentRows[] = {
    {"UnknownID", 0x0FFF, kNoServiceId, 6, {0, 0, 0, 0, 0, 0}},
    {"UnknownID", 0x1FFF, kNoServiceId, 6, {6, 0, 0, 0, 0, 0}},
    {"UnknownID", 0x2FFF, kNoServiceId, 6, {6, 6, 0, 0, 0, 0}},
    {"UnknownID", 0x3FFF, kNoServiceId, 6, {6, 6, 6, 0, 0, 0}},
    {"UnknownID", 0x4FFF, kNoServiceId, 6, {6, 6, 6, 6, 0, 0}},
    {"UnknownID", 0x5FFF, kNoServiceId, 6, {6, 6, 6, 6, 6, 0}},
    {"UnknownID", 0x6FFF, kNoServiceId, 6, {6, 6, 6, 6, 6, 6}},
    {"kvo_BlockGet()", 0x4001, kNoServiceId, 6, {6, 6, 3, 6, 0, 0}},
    {"kvo_BlockMake()", 0x3002, kNoServiceId, 6, {6, 6, 6, 0, 0, 0}},
    {"kvo_BlockPeek()", 0x2003, kNoServiceId, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_BlockRel()", 0x2004, kNoServiceId, 6, {6, 2, 0, 0, 0, 0}},
    {"kvo_BlockRelAll()", 0x1005, kNoServiceId, 3, {6, 0, 0, 0, 0, 0}},
    {"kvo_BlockUnmake()", 0x2006, kNoServiceId, 6, {6, 6, 0, 0, 0, 0}},
    {"kvo_BlockPoolCreate()", 0x500A, kNoServiceId, 6, {6, 1, 2, 9, 6, 0}},
    {"kvo_BlockPoolDelete()", 0x100B, kNoServiceId, 6, {6, 0, 0, 0, 0, 0}},
    {"kvo_BlockPoolPeek()", 0x200C, kNoServiceId, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_EventFlagsPulse()", 0x2010, kNoServiceId, 4, {6, 2, 0, 0, 0, 0}},
    {"kvo_EventFlagsSet()", 0x3011, kNoServiceId, 4, {6, 2, 2, 0, 0, 0}},
    {"kvo_EventFlagsTest()", 0x4012, kNoServiceId, 3, {6, 3, 2, 8, 0, 0}},
    {"kvo_EventFlagsTestStop()", 0x4013, kNoServiceId, 0, {6, 3, 2, 8, 0, 0}},
    {"kvo_EventGroupClear()", 0x2018, kNoServiceId, 4, {6, 2, 0, 0, 0, 0}},
    {"kvo_EventGroupCreate()", 0x3019, kNoServiceId, 6, {3, 9, 6, 0, 0, 0}},
    {"kvo_EventGroupDelete()", 0x101A, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_EventGroupPeek()", 0x201B, kNoServiceId, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_EventGroupSet()", 0x401C, kNoServiceId, 4, {6, 3, 3, 3, 0, 0}},
    {"kvo_EventQueueClear()", 0x1020, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_EventQueueCount()", 0x3021, kNoServiceId, 4, {6, 3, 8, 0, 0, 0}},
    {"kvo_EventQueueCountStop()", 0x3022, kNoServiceId, 0, {6, 3, 8, 0, 0, 0}},
    {"kvo_EventQueueCreate()", 0x0023, kNoServiceId, 6, {9, 6, 0, 0, 0, 0}},
    {"kvo_EventQueueDelete()", 0x1024, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_EventQueueSignal()", 0x1025, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_HeapBinPeek()", 0x3030, kNoServiceId, 4, {3, 3, 3, 0, 0, 0}},
    {"kvo_HeapScan()", 0x4031, kNoServiceId, 4, {6, 3, 3, 3, 0, 0}},
    {"kvo_HeapBinSeed()", 0x3032, kNoServiceId, 4, {3, 3, 3, 0, 0, 0}},
    {"kvo_HeapBinSort()", 0x3033, kNoServiceId, 4, {3, 3, 3, 0, 0, 0}},
    {"kvo_HeapCalloc()", 0x4034, kNoServiceId, 6, {3, 3, 3, 3, 0, 0}},
    {"kvo_HeapChunkPeek()", 0x3035, kNoServiceId, 3, {6, 3, 3, 0, 0, 0}},
    {"kvo_HeapExtend()", 0x3036, kNoServiceId, 4, {3, 6, 3, 0, 0, 0}},
    {"kvo_HeapFree()", 0x2037, kNoServiceId, 4, {6, 3, 0, 0, 0, 0}},
    {"kvo_HeapInit()", 0x5038, kNoServiceId, 3, {3, 3, 6, 6, 3, 0}},
    {"kvo_HeapMalloc()", 0x303A, kNoServiceId, 6, {3, 3, 3, 0, 0, 0}},
    {"kvo_HeapPeek()", 0x203B, kNoServiceId, 3, {3, 3, 0, 0, 0, 0}},
    {"kvo_HeapRealloc()", 0x403C, kNoServiceId, 6, {6, 3, 3, 3, 0, 0}},
    {"kvo_HeapRecover()", 0x203D, kNoServiceId, 4, {3, 3, 3, 3, 0, 0}},
    {"kvo_HeapBinScan()", 0x403E, kNoServiceId, 4, {3, 3, 3, 0, 0, 0}},
    {"kvo_HeapSet()", 0x303F, kNoServiceId, 4, {3, 3, 3, 0, 0, 0}},
    {"kvo_LSRCreate()", 0x6048, kNoServiceId, 6, {6, 6, 3, 3, 9, 6}},
    {"kvo_LSRInvoke()", 0x2049, kNoServiceId, 4, {6, 3, 0, 0, 0, 0}},
    {"kvo_LSRsOff()", 0x004A, kNoServiceId, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_LSRsOn()", 0x004B, kNoServiceId, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_MsgBump()", 0x2050, kNoServiceId, 4, {6, 1, 0, 0, 0, 0}},
    {"kvo_MsgGet()", 0x4051, kNoServiceId, 6, {6, 6, 2, 6, 0, 0}},
    {"kvo_MsgMake()", 0x4052, kNoServiceId, 6, {6, 3, 1, 6, 0, 0}},
    {"kvo_MsgPeek()", 0x2053, kNoServiceId, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_MsgReceive()", 0x4054, kNoServiceId, 6, {6, 6, 8, 6, 0, 0}},
    {"kvo_MsgReceiveStop()", 0x4055, kNoServiceId, 4, {6, 6, 8, 6, 0, 0}},
    {"kvo_MsgRelease()", 0x2056, kNoServiceId, 4, {6, 2, 0, 0, 0, 0}},
    {"kvo_MsgReleaseAll()", 0x1057, kNoServiceId, 5, {6, 0, 0, 0, 0, 0}},
    {"kvo_MsgSend()", 0x4058, kNoServiceId, 4, {6, 6, 1, 6, 0, 0}},
    {"kvo_MsgUnmake()", 0x2059, kNoServiceId, 3, {6, 6, 0, 0, 0, 0}},
    {"kvo_MsgXchgClear()", 0x105A, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MsgXchgCreate()", 0x305B, kNoServiceId, 6, {1, 9, 6, 0, 0, 0}},
    {"kvo_MsgXchgDelete()", 0x105C, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MsgXchgPeek()", 0x205D, kNoServiceId, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_MsgXchgSet()", 0x405E, kNoServiceId, 4, {6, 3, 3, 3, 0, 0}},
    {"kvo_MutexClear()", 0x1060, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MutexCreate()", 0x4061, kNoServiceId, 6, {1, 1, 9, 6, 0, 0}},
    {"kvo_MutexDelete()", 0x1062, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MutexFree()", 0x1063, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MutexGet()", 0x2064, kNoServiceId, 4, {6, 8, 0, 0, 0, 0}},
    {"kvo_MutexGetStop()", 0x2065, kNoServiceId, 0, {6, 8, 0, 0, 0, 0}},
    {"kvo_MutexRel()", 0x1066, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_PBlockGetHeap()", 0x5070, kNoServiceId, 6, {3, 3, 3, 9, 3, 0}},
    {"kvo_PBlockGetPool()", 0x4071, kNoServiceId, 6, {6, 3, 3, 9, 0, 0}},
    {"kvo_PBlockMake()", 0x5072, kNoServiceId, 4, {6, 3, 3, 3, 9, 0}},
    {"kvo_PBlockRelHeap()", 0x3073, kNoServiceId, 4, {6, 3, 3, 0, 0, 0}},
    {"kvo_PBlockRelPool()", 0x4074, kNoServiceId, 4, {6, 3, 6, 3, 0, 0}},
    {"kvo_PMsgGetHeap()", 0x6078, kNoServiceId, 6, {3, 6, 3, 3, 3, 6}},
    {"kvo_PMsgGetPool()", 0x5079, kNoServiceId, 6, {6, 6, 3, 3, 6, 0}},
    {"kvo_PMsgMake()", 0x607A, kNoServiceId, 6, {6, 3, 3, 3, 9, 6}},
    {"kvo_PMsgReceive()", 0x507B, kNoServiceId, 6, {6, 6, 1, 8, 6, 0}},
    {"kvo_PMsgReceiveStop()", 0x507C, kNoServiceId, 0, {6, 6, 1, 8, 6, 0}},
    {"kvo_PMsgRel()", 0x207D, kNoServiceId, 4, {6, 2, 0, 0, 0, 0}},
    {"kvo_PMsgSendB()", 0x407E, kNoServiceId, 4, {6, 6, 1, 6, 0, 0}},
    {"kvo_PipeClear()", 0x1080, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_PipeCreate()", 0x5081, kNoServiceId, 6, {6, 1, 2, 9, 6, 0}},
    {"kvo_PipeDelete()", 0x1082, kNoServiceId, 6, {6, 0, 0, 0, 0, 0}},
    {"kvo_PipeGetPktWait()", 0x3083, kNoServiceId, 4, {6, 6, 8, 0, 0, 0}},
    {"kvo_PipeGetPktWaitStp()", 0x3084, kNoServiceId, 0, {6, 6, 8, 0, 0, 0}},
    {"kvo_PipePeek()", 0x2085, kNoServiceId, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_PipePutPktWait()", 0x4086, kNoServiceId, 4, {6, 6, 8, 3, 0, 0}},
    {"kvo_PipePutPktWaitStop()", 0x4087, kNoServiceId, 0, {6, 6, 8, 3, 0, 0}},
    {"kvo_PipeResume()", 0x1088, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_PipeSet()", 0x4089, kNoServiceId, 4, {6, 3, 3, 3, 0, 0}},
    {"kvo_SemClear()", 0x1090, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_SemCreate()", 0x4091, kNoServiceId, 6, {1, 6, 9, 6, 0, 0}},
    {"kvo_SemDelete()", 0x1092, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_SemPeek()", 0x2093, kNoServiceId, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_SemSet()", 0x4094, kNoServiceId, 4, {6, 3, 3, 3, 0, 0}},
    {"kvo_SemSignal()", 0x1095, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_SemTest()", 0x2096, kNoServiceId, 4, {6, 8, 0, 0, 0, 0}},
    {"kvo_SemTestStop()", 0x2097, kNoServiceId, 4, {6, 8, 0, 0, 0, 0}},
    {"kvo_SysPeek()", 0x109A, kNoServiceId, 3, {3, 0, 0, 0, 0, 0}},
    {"kvo_SysPowerDown()", 0x109B, kNoServiceId, 4, {3, 0, 0, 0, 0, 0}},
    {"kvo_SysWhatIs()", 0x109C, kNoServiceId, 3, {6, 0, 0, 0, 0, 0}},
    {"kvo_TaskBump()", 0x20A0, kNoServiceId, 4, {6, 1, 0, 0, 0, 0}},
    {"kvo_TaskCreate()", 0x70A1, kNoServiceId, 6, {6, 1, 3, 3, 9, 6}},
    {"kvo_TaskDelete()", 0x10A2, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_TaskLocate()", 0x10A3, kNoServiceId, 6, {6, 0, 0, 0, 0, 0}},
    {"kvo_TaskLock()", 0x00A4, kNoServiceId, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_TaskLockClear()", 0x00A5, kNoServiceId, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_TaskPeek()", 0x20A6, kNoServiceId, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_TaskResume()", 0x10A7, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_TaskSet()", 0x40A8, kNoServiceId, 4, {6, 3, 3, 3, 0, 0}},
    {"kvo_TaskSleep()", 0x10A9, kNoServiceId, 4, {3, 0, 0, 0, 0, 0}},
    {"kvo_TaskSleepStop()", 0x10AA, kNoServiceId, 4, {3, 0, 0, 0, 0, 0}},
    {"kvo_TaskStart()", 0x20AB, kNoServiceId, 4, {6, 3, 0, 0, 0, 0}},
    {"kvo_TaskStartNew()", 0x40AC, kNoServiceId, 4, {6, 3, 6, 1, 0, 0}},
    {"kvo_TaskStop()", 0x20AD, kNoServiceId, 4, {6, 8, 0, 0, 0, 0}},
    {"kvo_TaskSuspend()", 0x20AE, kNoServiceId, 4, {6, 8, 0, 0, 0, 0}},
    {"kvo_TaskUnlock()", 0x00AF, kNoServiceId, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_TaskUnlockQuick()", 0x00B0, kNoServiceId, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_TimerDup()", 0x30B4, kNoServiceId, 4, {6, 6, 9, 0, 0, 0}},
    {"kvo_TimerPeek()", 0x20B5, kNoServiceId, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_TimerReset()", 0x20B6, kNoServiceId, 4, {6, 6, 0, 0, 0, 0}},
    {"kvo_TimerSetLSR()", 0x40B7, kNoServiceId, 4, {6, 6, 3, 3, 0, 0}},
    {"kvo_TimerSetPulse()", 0x30B8, kNoServiceId, 4, {6, 3, 3, 0, 0, 0}},
    {"kvo_TimerStart()", 0x50B9, kNoServiceId, 4, {6, 3, 3, 6, 9, 0}},
    {"kvo_TimerStartAbs()", 0x50BA, kNoServiceId, 4, {6, 3, 3, 6, 9, 0}},
    {"kvo_TimerStop()", 0x20BB, kNoServiceId, 4, {6, 3, 0, 0, 0, 0}},
    {"kvopp_ObjGet()", 0x00C0, kNoServiceId, 6, {0, 0, 0, 0, 0, 0}},
    {"kvopp_ObjRel()", 0x10C1, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"mp_FPortalClose()", 0x1100, kNoServiceId, 4, {6, 1, 0, 0, 0, 0}},
    {"mp_FPortalCreate()", 0x6101, kNoServiceId, 4, {6, 6, 3, 1, 6, 6}},
    {"mp_FPortalDelete()", 0x3102, kNoServiceId, 4, {6, 6, 3, 1, 0, 0}},
    {"mp_FPortalOpen()", 0x7103, kNoServiceId, 4, {6, 1, 3, 3, 1, 8}},
    {"mp_FPortalReceive()", 0x2104, kNoServiceId, 6, {6, 6, 0, 0, 0, 0}},
    {"mp_FPortalSend()", 0x2105, kNoServiceId, 4, {6, 6, 0, 0, 0, 0}},
    {"mp_FTPortalSend()", 0x3106, kNoServiceId, 4, {6, 6, 6, 0, 0, 0}},
    {"mp_TPortalClose()", 0x2107, kNoServiceId, 4, {6, 8, 0, 0, 0, 0}},
    {"mp_TPortalCreate()", 0x6108, kNoServiceId, 4, {6, 6, 3, 1, 6, 6}},
    {"mp_TPortalDelete()", 0x3109, kNoServiceId, 4, {6, 6, 3, 0, 0, 0}},
    {"mp_TPortalOpen()", 0x810A, kNoServiceId, 4, {6, 3, 3, 1, 8, 6}},
    {"mp_TPortalReceive()", 0x410B, kNoServiceId, 4, {6, 6, 3, 8, 0, 0}},
    {"mp_TPortalSend()", 0x410C, kNoServiceId, 4, {6, 6, 3, 8, 0, 0}},
    {"mp_TPortalServer()", 0x110D, kNoServiceId, 3, {6, 8, 0, 0, 0, 0}},
    {"", 0, 0, 0, {0, 0, 0, 0, 0, 0}},
};

// Kernels before 0x520: first id before 0x440, second id 0x440 to 0x51F. A
// name repeats where the service changed its parameters between releases.
constexpr ServiceRow kOlderRows[] = {
    {"UnknownID", 0x0FFF, 0x0FFF, 6, {0, 0, 0, 0, 0, 0}},
    {"UnknownID", 0x1FFF, 0x1FFF, 6, {6, 0, 0, 0, 0, 0}},
    {"UnknownID", 0x2FFF, 0x2FFF, 6, {6, 6, 0, 0, 0, 0}},
    {"UnknownID", 0x3FFF, 0x3FFF, 6, {6, 6, 6, 0, 0, 0}},
    {"UnknownID", 0x4FFF, 0x4FFF, 6, {6, 6, 6, 6, 0, 0}},
    {"UnknownID", 0x5FFF, 0x5FFF, 6, {6, 6, 6, 6, 6, 0}},
    {"UnknownID", 0x6FFF, 0x6FFF, 6, {6, 6, 6, 6, 6, 6}},
    {"kvo_BlockCreatePoolDAR()", 0x3001, kNoServiceId, 6, {3, 3, 6, 9, 0, 0}},
    {"kvo_BlockCreatePoolHeap()", 0x2002, kNoServiceId, 6, {3, 3, 9, 0, 0, 0}},
    {"kvo_BlockDeletePoolHeap()", 0x1003, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_BlockFindNext()", 0x2004, kNoServiceId, 6, {6, 6, 0, 0, 0, 0}},
    {"kvo_BlockFindPool()", 0x1005, kNoServiceId, 6, {6, 0, 0, 0, 0, 0}},
    {"kvo_BlockGet()", 0x1006, kNoServiceId, 6, {6, 0, 0, 0, 0, 0}},
    {"kvo_BlockRelease()", 0x1007, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_BlockReleaseAll()", 0x1008, kNoServiceId, 3, {6, 0, 0, 0, 0, 0}},
    {"kvo_EventFlagsCreate()", 0x1009, kNoServiceId, 6, {1, 9, 0, 0, 0, 0}},
    {"kvo_EventFlagsDelete()", 0x100A, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_EventFlagsReset()", 0x200B, kNoServiceId, 4, {6, 5, 0, 0, 0, 0}},
    {"kvo_EventFlagsSet()", 0x200C, kNoServiceId, 4, {6, 5, 0, 0, 0, 0}},
    {"kvo_EventFlagsTest()", 0x300D, kNoServiceId, 3, {6, 5, 8, 0, 0, 0}},
    {"kvo_EventFlagsTestStop()", 0x300E, kNoServiceId, 4, {6, 5, 8, 0, 0, 0}},
    {"kvo_EventQueueCount()", 0x300F, kNoServiceId, 4, {6, 3, 8, 0, 0, 0}},
    {"kvo_EventQueueCountStop()", 0x3010, kNoServiceId, 4, {6, 3, 8, 0, 0, 0}},
    {"kvo_EventQueueCreate()", 0x0011, kNoServiceId, 6, {9, 0, 0, 0, 0, 0}},
    {"kvo_EventQueueDelete()", 0x1012, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_EventQueueSignal()", 0x1013, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_HeapCalloc()", 0x2014, 0x201E, 6, {3, 3, 0, 0, 0, 0}},
    {"kvo_HeapCheck()", 0x0015, kNoServiceId, 5, {0, 0, 0, 0, 0, 0}},
    {"kvo_HeapFree()", 0x1016, 0x1021, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_HeapInit()", 0x0017, kNoServiceId, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_HeapMalloc()", 0x1018, 0x1023, 6, {3, 0, 0, 0, 0, 0}},
    {"kvo_HeapRealloc()", 0x2019, 0x2025, 6, {6, 3, 0, 0, 0, 0}},
    {"kvo_HeapSet()", 0x101A, kNoServiceId, 5, {3, 0, 0, 0, 0, 0}},
    {"kvo_HeapWalk()", 0x101B, kNoServiceId, 5, {6, 0, 0, 0, 0, 0}},
    {"kvo_HTAdd()", 0x201C, 0x2028, 4, {6, 9, 0, 0, 0, 0}},
    {"kvo_HTDelete()", 0x101D, 0x1029, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_HTGetHandle()", 0x101E, 0x102A, 6, {9, 0, 0, 0, 0, 0}},
    {"kvo_HTGetHandlePtr()", 0x101F, kNoServiceId, 6, {9, 0, 0, 0, 0, 0}},
    {"kvo_HTGetName()", 0x1020, 0x102B, 6, {6, 0, 0, 0, 0, 0}},
    {"kvo_HTInit()", 0x0021, 0x002C, 0, {0, 0, 0, 0, 0, 0}},
    {"kvo_LSRInvoke()", 0x2022, 0x202D, 4, {6, 3, 0, 0, 0, 0}},
    {"kvo_LSRsOff()", kNoServiceId, 0x002E, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_LSRsOn()", 0x0023, 0x002F, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_MsgBump()", 0x2024, 0x2030, 4, {6, 1, 0, 0, 0, 0}},
    {"kvo_MsgCreateHeap()", 0x2025, kNoServiceId, 6, {3, 6, 0, 0, 0, 0}},
    {"kvo_MsgCreatePoolDAR()", 0x4026, kNoServiceId, 6, {3, 3, 9, 0, 0, 0}},
    {"kvo_MsgDeleteHeap()", 0x1027, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MsgDequeue()", 0x1028, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MsgFindNext()", 0x2029, kNoServiceId, 6, {6, 6, 0, 0, 0, 0}},
    {"kvo_MsgFindPool()", 0x102A, kNoServiceId, 6, {6, 0, 0, 0, 0, 0}},
    {"kvo_MsgLocate()", 0x102B, kNoServiceId, 6, {6, 0, 0, 0, 0, 0}},
    {"kvo_MsgReceive()", 0x202C, kNoServiceId, 6, {6, 8, 0, 0, 0, 0}},
    {"kvo_MsgReceiveStop()", 0x202D, kNoServiceId, 4, {6, 8, 0, 0, 0, 0}},
    {"kvo_MsgReleaseAll()", 0x102E, 0x1037, 5, {6, 0, 0, 0, 0, 0}},
    {"kvo_MsgSend()", 0x302F, kNoServiceId, 4, {6, 6, 6, 0, 0, 0}},
    {"kvo_MsgXchgCreate()", 0x2030, 0x203B, 6, {1, 6, 9, 0, 0, 0}},
    {"kvo_MsgXchgDelete()", 0x1031, 0x103C, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MutexClear()", 0x1032, 0x103E, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MutexCreate()", 0x3033, 0x303F, 6, {1, 1, 9, 0, 0, 0}},
    {"kvo_MutexDelete()", 0x1034, 0x1040, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MutexFree()", 0x1035, 0x1041, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MutexGet()", 0x2036, 0x2042, 4, {6, 8, 0, 0, 0, 0}},
    {"kvo_MutexRelease()", 0x1037, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_PipeCreate()", 0x4038, 0x4046, 6, {6, 1, 2, 9, 0, 0}},
    {"kvo_PipeDelete()", 0x1039, 0x1047, 6, {6, 0, 0, 0, 0, 0}},
    {"kvo_PipeGet8()", 0x103A, 0x2049, 4, {6, 6, 0, 0, 0, 0}},
    {"kvo_PipeGet()", 0x203B, 0x2048, 4, {6, 6, 0, 0, 0, 0}},
    {"kvo_PipeGetWait()", 0x303C, 0x304C, 4, {6, 6, 8, 0, 0, 0}},
    {"kvo_PipeGetWaitStop()", 0x303D, kNoServiceId, 4, {6, 6, 8, 0, 0, 0}},
    {"kvo_PipeClear()", 0x103E, 0x1045, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_PipePut8()", 0x203F, 0x204F, 4, {6, 1, 0, 0, 0, 0}},
    {"kvo_PipePut()", 0x2040, 0x204E, 4, {6, 6, 0, 0, 0, 0}},
    {"kvo_PipePutWait()", 0x3041, 0x3052, 4, {6, 6, 8, 0, 0, 0}},
    {"kvo_PipePutWaitStop()", 0x3042, 0x3053, 4, {6, 6, 8, 0, 0, 0}},
    {"kvo_PipeResume()", 0x1043, 0x1054, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_PipeResume_F()", 0x1044, kNoServiceId, 0, {6, 0, 0, 0, 0, 0}},
    {"kvo_PipeTest()", 0x2045, kNoServiceId, 3, {6, 6, 0, 0, 0, 0}},
    {"kvo_QueueClear()", 0x1046, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_QueueSize()", 0x1047, kNoServiceId, 5, {6, 0, 0, 0, 0, 0}},
    {"kvo_RawBlockCreatePool()", 0x3048, kNoServiceId, 6, {6, 5, 5, 0, 0, 0}},
    {"kvo_RawBlockGet()", 0x4049, kNoServiceId, 6, {6, 5, 5, 5, 0, 0}},
    {"kvo_RawBlockRelease()", 0x304A, kNoServiceId, 4, {6, 6, 5, 0, 0, 0}},
    {"kvo_RawBlockSortPool()", 0x104B, kNoServiceId, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_SemCreate()", 0x304C, 0x3057, 6, {1, 6, 9, 0, 0, 0}},
    {"kvo_SemDelete()", 0x104D, 0x1058, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_SemSignal()", 0x104E, 0x105A, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_SemTest()", 0x204F, 0x205B, 4, {6, 8, 0, 0, 0, 0}},
    {"kvo_SemTestStop()", 0x2050, 0x205C, 4, {6, 8, 0, 0, 0, 0}},
    {"kvo_SysEtimeGet()", 0x0051, 0x005D, 3, {0, 0, 0, 0, 0, 0}},
    {"kvo_SysStimeGet()", 0x0052, 0x0060, 3, {0, 0, 0, 0, 0, 0}},
    {"kvo_SysPseudoHandleCreate()", 0x0053, 0x005F, 6, {0, 0, 0, 0, 0, 0}},
    {"kvo_TaskBump()", 0x2054, 0x2062, 4, {6, 1, 0, 0, 0, 0}},
    {"kvo_TaskCreate()", 0x4055, kNoServiceId, 6, {6, 1, 3, 0, 0, 0}},
    {"kvo_TaskDelete()", 0x1056, 0x1064, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_TaskHook()", 0x3057, 0x3065, 4, {6, 6, 6, 0, 0, 0}},
    {"kvo_TaskLocate()", 0x1058, 0x1066, 6, {6, 0, 0, 0, 0, 0}},
    {"kvo_TaskLock()", 0x0059, 0x0067, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_TaskLockClear()", 0x005A, kNoServiceId, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_TaskResume()", 0x105B, 0x106A, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_TaskSetCopro()", 0x205C, kNoServiceId, 4, {6, 4, 0, 0, 0, 0}},
    {"kvo_TaskSetStackCheck()", 0x205D, kNoServiceId, 4, {6, 4, 0, 0, 0, 0}},
    {"kvo_TaskSleep()", 0x105E, 0x106C, 4, {3, 0, 0, 0, 0, 0}},
    {"kvo_TaskSleepStop()", 0x105F, 0x106D, 4, {3, 0, 0, 0, 0, 0}},
    {"kvo_TaskStart()", 0x1060, 0x106E, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_TaskStartNew()", 0x4061, 0x406F, 4, {6, 3, 6, 1, 0, 0}},
    {"kvo_TaskStartPar()", 0x2062, 0x2070, 4, {6, 3, 0, 0, 0, 0}},
    {"kvo_TaskStop()", 0x2063, 0x2071, 4, {6, 8, 0, 0, 0, 0}},
    {"kvo_TaskSuspend()", 0x2064, 0x2072, 4, {6, 8, 0, 0, 0, 0}},
    {"kvo_TaskUnhook()", 0x1065, 0x1073, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_TaskUnlock()", 0x0066, 0x0074, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_TaskUnlockQuick()", 0x0067, 0x0075, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_TimerRead()", 0x2068, kNoServiceId, 4, {6, 3, 0, 0, 0, 0}},
    {"kvo_TimerStart()", 0x5069, kNoServiceId, 4, {6, 3, 3, 6, 3, 0}},
    {"kvo_TimerStop()", 0x206A, 0x207D, 4, {6, 3, 0, 0, 0, 0}},
    {"kvo_MsgCreatePoolDAR()", 0x5026, kNoServiceId, 6, {3, 3, 6, 6, 9, 0}},
    {"kvo_PipeStatus()", 0x206B, 0x2055, 6, {6, 6, 0, 0, 0, 0}},
    {"kvo_TaskCreate()", 0x5055, 0x5063, 6, {6, 1, 3, 3, 9, 0}},
    {"kvo_TimerStart()", 0x6069, kNoServiceId, 4, {6, 3, 3, 6, 3, 9}},
    {"kvo_BlockPoolCreateDAR()", 0x5001, 0x5009, 6, {6, 1, 2, 2, 9, 0}},
    {"kvo_BlockPoolCreate()", 0x4002, 0x4008, 6, {6, 1, 2, 9, 0, 0}},
    {"kvo_BlockPoolDelete()", 0x1003, 0x100A, 6, {6, 0, 0, 0, 0, 0}},
    {"kvo_BlockPoolPeek()", 0x2076, 0x200B, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_BlockMake()", 0x2004, 0x2003, 6, {6, 6, 0, 0, 0, 0}},
    {"kvo_BlockUnmake()", 0x2005, 0x2007, 6, {6, 6, 0, 0, 0, 0}},
    {"kvo_BlockGet()", 0x3006, 0x3002, 6, {6, 6, 3, 0, 0, 0}},
    {"kvo_BlockPeek()", 0x2077, 0x2004, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_BlockRel()", 0x2007, 0x2005, 6, {6, 2, 0, 0, 0, 0}},
    {"kvo_BlockRelAll()", 0x1008, 0x1006, 3, {6, 0, 0, 0, 0, 0}},
    {"kvo_EventGroupClear()", 0x206D, 0x2010, 4, {6, 2, 0, 0, 0, 0}},
    {"kvo_EventGroupCreate()", 0x2009, 0x2011, 6, {3, 9, 0, 0, 0, 0}},
    {"kvo_EventGroupDelete()", 0x100A, 0x1012, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_EventGroupPeek()", 0x206E, 0x2013, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_EventFlagsPulse()", 0x206F, 0x200C, 4, {6, 2, 0, 0, 0, 0}},
    {"kvo_EventFlagsSet()", 0x300C, 0x300D, 4, {6, 2, 2, 0, 0, 0}},
    {"kvo_EventFlagsTest()", 0x400D, 0x400E, 3, {6, 3, 2, 3, 0, 0}},
    {"kvo_EventFlagsTestStop()", 0x400E, 0x400F, 0, {6, 3, 2, 3, 0, 0}},
    {"kvo_EventQueueCount()", 0x300F, 0x3015, 4, {6, 3, 8, 0, 0, 0}},
    {"kvo_EventQueueCountStop()", 0x3010, 0x3016, 0, {6, 3, 8, 0, 0, 0}},
    {"kvo_EventQueueCreate()", 0x0011, 0x0017, 6, {9, 0, 0, 0, 0, 0}},
    {"kvo_EventQueueDelete()", 0x1012, 0x1018, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_EventQueueSignal()", 0x1013, 0x1019, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MsgGet()", 0x3025, 0x3031, 6, {6, 6, 2, 0, 0, 0}},
    {"kvo_MsgMake()", 0x2029, 0x2032, 6, {6, 6, 0, 0, 0, 0}},
    {"kvo_MsgReceive()", 0x302C, 0x3034, 6, {6, 6, 8, 0, 0, 0}},
    {"kvo_MsgReceiveStop()", 0x302D, 0x3035, 4, {6, 6, 8, 0, 0, 0}},
    {"kvo_MsgUnmake()", 0x202A, 0x2039, 3, {6, 6, 0, 0, 0, 0}},
    {"kvo_MsgPeek()", 0x2072, 0x2033, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_MsgXchgClear()", 0x1071, 0x103A, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_MsgXchgPeek()", 0x2073, 0x203D, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_MsgSend()", 0x402F, kNoServiceId, 4, {6, 6, 1, 6, 0, 0}},
    {"kvo_MutexGetStop()", 0x2070, 0x2043, 0, {6, 3, 0, 0, 0, 0}},
    {"kvo_MutexRel()", 0x1037, 0x1044, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_SemClear()", 0x106C, 0x1056, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_SemPeek()", 0x2075, 0x2059, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_SysWhatIs()", 0x1078, 0x1061, 3, {6, 0, 0, 0, 0, 0}},
    {"kvo_TaskLockClear()", 0x005A, 0x0068, 4, {0, 0, 0, 0, 0, 0}},
    {"kvo_TaskPeek()", 0x2074, 0x2069, 3, {6, 3, 0, 0, 0, 0}},
    {"kvopp_ObjGet()", 0x2079, 0x207E, 6, {0, 0, 0, 0, 0, 0}},
    {"kvopp_ObjRel()", 0x207A, 0x207F, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_EventQueueClear()", 0x1084, 0x1014, 4, {6, 0, 0, 0, 0, 0}},
    {"kvo_HeapBinPeek()", 0x2086, 0x201A, 4, {3, 3, 0, 0, 0, 0}},
    {"kvo_HeapBinSeed()", 0x2080, 0x201C, 4, {3, 3, 0, 0, 0, 0}},
    {"kvo_HeapChunkPeek()", 0x2085, 0x201F, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_HeapExtend()", 0x2081, 0x2020, 4, {3, 6, 0, 0, 0, 0}},
    {"kvo_HeapFix()", 0x2015, kNoServiceId, 4, {6, 3, 0, 0, 0, 0}},
    {"kvo_HeapInit()", 0x2017, 0x2022, 4, {3, 6, 0, 0, 0, 0}},
    {"kvo_HeapPeek()", 0x1082, 0x1024, 3, {3, 0, 0, 0, 0, 0}},
    {"kvo_HeapScan()", 0x201B, 0x3026, 4, {6, 3, 0, 0, 0, 0}},
    {"kvo_HeapSet()", 0x201A, 0x2027, 4, {3, 3, 0, 0, 0, 0}},
    {"kvo_SysPowerDown()", 0x1083, 0x105E, 4, {3, 0, 0, 0, 0, 0}},
    {"kvo_TimerDup()", 0x307B, 0x3076, 4, {6, 6, 9, 0, 0, 0}},
    {"kvo_TimerPeek()", 0x2068, 0x2077, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_TimerReset()", 0x207C, 0x2078, 4, {6, 6, 0, 0, 0, 0}},
    {"kvo_TimerSetLSR()", 0x407D, 0x4079, 4, {6, 6, 3, 3, 0, 0}},
    {"kvo_TimerSetPulse()", 0x307E, 0x307A, 4, {6, 3, 3, 0, 0, 0}},
    {"kvo_TimerStart()", 0x5069, 0x507B, 4, {6, 3, 3, 6, 9, 0}},
    {"kvo_TimerStartAbs()", 0x507F, 0x507C, 4, {6, 3, 3, 6, 9, 0}},
    {"kvo_HeapBinScan()", 0x3087, 0x301B, 4, {3, 3, 3, 0, 0, 0}},
    {"kvo_HeapBinSort()", 0x2088, 0x201D, 4, {3, 3, 0, 0, 0, 0}},
    {"kvo_HeapScan()", 0x301B, 0x3026, 4, {6, 3, 3, 0, 0, 0}},
    {"kvo_MsgRelease()", kNoServiceId, 0x2036, 4, {6, 2, 0, 0, 0, 0}},
    {"kvo_MsgSend()", kNoServiceId, 0x4038, 4, {6, 6, 1, 6, 0, 0}},
    {"kvo_PipeGet8M()", kNoServiceId, 0x304A, 3, {6, 6, 3, 0, 0, 0}},
    {"kvo_PipeGetPkt()", kNoServiceId, 0x204B, 0, {6, 6, 0, 0, 0, 0}},
    {"kvo_PipeGetWaitStop()", kNoServiceId, 0x304D, 0, {6, 6, 3, 0, 0, 0}},
    {"kvo_PipePut8M()", kNoServiceId, 0x3050, 3, {6, 6, 3, 0, 0, 0}},
    {"kvo_PipePutPkt()", kNoServiceId, 0x2051, 3, {6, 6, 0, 0, 0, 0}},
    {"kvo_TaskSet()", kNoServiceId, 0x306B, 4, {6, 3, 3, 0, 0, 0}},
    {"kvo_HeapBinPeek()", 0x2086, 0x301A, 4, {3, 3, 3, 0, 0, 0}},
    {"kvo_HeapScan()", 0x201B, 0x4026, 4, {6, 3, 3, 0, 0, 0}},
    {"kvo_HeapBinSeed()", 0x2080, 0x301C, 4, {3, 3, 3, 0, 0, 0}},
    {"kvo_HeapBinSort()", 0x2088, 0x301D, 4, {3, 3, 3, 0, 0, 0}},
    {"kvo_HeapCalloc()", 0x2014, 0x401E, 6, {3, 3, 3, 3, 0, 0}},
    {"kvo_HeapChunkPeek()", 0x2085, 0x301F, 3, {6, 3, 3, 0, 0, 0}},
    {"kvo_HeapExtend()", 0x2081, 0x3020, 4, {3, 6, 3, 0, 0, 0}},
    {"kvo_HeapFree()", 0x1016, 0x2021, 4, {6, 3, 0, 0, 0, 0}},
    {"kvo_HeapInit()", 0x2017, 0x4022, 3, {3, 3, 6, 6, 0, 0}},
    {"kvo_HeapMalloc()", 0x1018, 0x3023, 6, {3, 3, 3, 0, 0, 0}},
    {"kvo_HeapPeek()", 0x1082, 0x2024, 3, {3, 3, 0, 0, 0, 0}},
    {"kvo_HeapRealloc()", 0x2019, 0x4025, 6, {6, 3, 3, 3, 0, 0}},
    {"kvo_HeapBinScan()", 0x3087, 0x401B, 4, {3, 3, 3, 3, 0, 0}},
    {"kvo_HeapSet()", 0x201A, 0x3027, 4, {3, 3, 3, 0, 0, 0}},
    {"kvo_TaskCurrent()", kNoServiceId, 0x0080, 6, {0, 0, 0, 0, 0, 0}},
    {"kvo_TaskYield()", kNoServiceId, 0x0081, 6, {0, 0, 0, 0, 0, 0}},
    {"kvo_EVBLogUser2()", kNoServiceId, 0x3082, 0, {3, 3, 0, 0, 0, 0}},
    {"kvo_EVBLogUser4()", kNoServiceId, 0x5083, 0, {3, 3, 3, 3, 0, 0}},
    {"kvo_EVBLogUserPrint()", kNoServiceId, 0x2084, 0, {3, 3, 0, 0, 0, 0}},
    {"kvo_PBlockGetHeap()", kNoServiceId, 0x5085, 6, {3, 3, 3, 9, 3, 0}},
    {"kvo_PBlockGetPool()", kNoServiceId, 0x4086, 6, {6, 3, 3, 9, 0, 0}},
    {"kvo_PBlockMake()", kNoServiceId, 0x5087, 4, {6, 3, 3, 3, 9, 0}},
    {"kvo_PBlockRelHeap()", kNoServiceId, 0x3088, 4, {6, 3, 3, 0, 0, 0}},
    {"kvo_PBlockRelPool()", kNoServiceId, 0x408E, 4, {6, 3, 6, 3, 0, 0}},
    {"kvo_PMsgReceive()", kNoServiceId, 0x4089, 6, {6, 6, 3, 3, 0, 0}},
    {"kvo_PMsgReceiveStop()", kNoServiceId, 0x408A, 0, {6, 6, 3, 3, 0, 0}},
    {"kvo_PMsgSend()", kNoServiceId, 0x508B, 4, {6, 6, 3, 1, 6, 0}},
    {"kvo_HeapRecover()", kNoServiceId, 0x208C, 4, {3, 3, 3, 3, 0, 0}},
    {"kvo_MsgMake()", kNoServiceId, 0x3032, 6, {6, 3, 1, 0, 0, 0}},
    {"kvo_TaskSet()", kNoServiceId, 0x406B, 4, {6, 3, 3, 3, 0, 0}},
    {"kvo_PMsgGetHeap()", kNoServiceId, 0x508F, 6, {3, 6, 3, 3, 3, 0}},
    {"kvo_PMsgGetPool()", kNoServiceId, 0x4090, 6, {6, 6, 3, 3, 0, 0}},
    {"kvo_PMsgMake()", kNoServiceId, 0x5091, 6, {6, 3, 3, 3, 9, 0}},
    {"kvo_PMsgRel()", kNoServiceId, 0x2092, 4, {6, 2, 0, 0, 0, 0}},
    {"kvo_SysEtimeGet()", kNoServiceId, 0x105D, 3, {3, 0, 0, 0, 0, 0}},
    {"kvo_SysPeek()", kNoServiceId, 0x1082, 3, {3, 0, 0, 0, 0, 0}},
    {"kvo_PMsgReply()", kNoServiceId, 0x1094, 4, {6, 0, 0, 0, 0, 0}},
    {"mp_FPortalClose()", kNoServiceId, 0x1100, 4, {6, 1, 0, 0, 0, 0}},
    {"mp_FPortalCreate()", kNoServiceId, 0x6101, 4, {6, 6, 3, 1, 6, 6}},
    {"mp_FPortalDelete()", kNoServiceId, 0x3102, 4, {6, 6, 3, 1, 0, 0}},
    {"mp_FPortalOpen()", kNoServiceId, 0x7103, 4, {6, 1, 3, 3, 1, 3}},
    {"mp_FPortalReceive()", kNoServiceId, 0x2104, 6, {6, 6, 0, 0, 0, 0}},
    {"mp_FPortalSend()", kNoServiceId, 0x2105, 4, {6, 6, 0, 0, 0, 0}},
    {"mp_FTPortalSend()", kNoServiceId, 0x3106, 4, {6, 6, 6, 0, 0, 0}},
    {"mp_TPortalClose()", kNoServiceId, 0x2107, 4, {6, 3, 0, 0, 0, 0}},
    {"mp_TPortalCreate()", kNoServiceId, 0x6108, 4, {6, 6, 3, 1, 6, 6}},
    {"mp_TPortalOpen()", kNoServiceId, 0x810A, 4, {6, 3, 3, 1, 3, 6}},
    {"mp_TPortalDelete()", kNoServiceId, 0x3109, 4, {6, 6, 3, 0, 0, 0}},
    {"mp_TPortalReceive()", kNoServiceId, 0x410B, 4, {6, 6, 3, 3, 0, 0}},
    {"mp_TPortalSend()", kNoServiceId, 0x410C, 4, {6, 6, 3, 3, 0, 0}},
    {"mp_TPortalServer()", kNoServiceId, 0x110D, 3, {6, 3, 0, 0, 0, 0}},
    {"kvo_HeapInit()", 0x2017, 0x5022, 3, {3, 3, 6, 6, 3, 0}},
    {"kvo_PMsgSend()", kNoServiceId, 0x408B, 4, {6, 6, 1, 6, 0, 0}},
    {"kvo_PMsgSendB()", kNoServiceId, 0x4093, 4, {6, 6, 1, 6, 0, 0}},
    {"obu_DelayUsec()", kNoServiceId, 0x1000, 0, {3, 0, 0, 0, 0, 0}},
    {"obu_IRQClear()", kNoServiceId, 0x1001, 4, {3, 0, 0, 0, 0, 0}},
    {"obu_IRQMask()", kNoServiceId, 0x1002, 4, {3, 0, 0, 0, 0, 0}},
    {"obu_IRQUnmask()", kNoServiceId, 0x1003, 4, {3, 0, 0, 0, 0, 0}},
    {"obu_Peek()", kNoServiceId, 0x1004, 3, {3, 0, 0, 0, 0, 0}},
    {"obu_PtimeGet()", kNoServiceId, 0x0005, 0, {3, 0, 0, 0, 0, 0}},
    {"obu_MsgOutConst()", kNoServiceId, 0x2006, 0, {3, 6, 0, 0, 0, 0}},
    {"obu_MsgOutVar()", kNoServiceId, 0x2007, 0, {3, 6, 0, 0, 0, 0}},
    {"obu_MsgOutDirect()", kNoServiceId, 0x2008, 0, {3, 6, 0, 0, 0, 0}},
    {"mpu_MPACreate()", kNoServiceId, 0x2009, 4, {6, 6, 3, 3, 0, 0}},
    {"mpu_MPASlotMove()", kNoServiceId, 0x200A, 4, {1, 1, 0, 0, 0, 0}},
    {"mpu_PortalEM()", kNoServiceId, 0x300B, 0, {6, 6, 6, 0, 0, 0}},
    {"mpu_PortalLog()", kNoServiceId, 0x500C, 0, {3, 3, 3, 3, 3, 0}},
    {"mpu_PortalRet()", kNoServiceId, 0x200D, 0, {3, 3, 0, 0, 0, 0}},
    {"", 0, 0, 0, {0, 0, 0, 0, 0, 0}},
};

// Row counts include the seven unknown-service rows at the front and the terminator at the end.
// Row indices handed out by LookupService are positions in these arrays, so adding, removing or
// moving a row shifts the index of every later row and must change these counts too.
static_assert(std::size(kCurrentRows) == 147);
// The older array serves two columns; a row for a service absent from one column carries
// kNoServiceId there, so a row can exist for only the first or only the second id.
static_assert(std::size(kOlderRows) == 257);

// Id of the unknown-service row for an id's parameter count (top four bits,
// capped at 6).
int UnknownRow(uint16_t id) {
    // The top four bits of a 16-bit id give 0..15. Example: id 0x3ABC gives 3, the unknown row
    // whose first three parameter kinds are nonzero, so ParameterCount reports three parameters
    // for it.
    const int count = id >> 12;
    // Ids with top bits 7..15 map to row 6, the last unknown row, because only rows 0..6 are
    // unknown rows; without the cap an unlisted id such as 0x8ABC would point at row 8, a real
    // service row.
    return count > 6 ? 6 : count;
}

}  // namespace

// The three tables are function-local statics built once, on the first call, and shared
// afterwards; the references returned stay valid for the rest of the program.
const ServiceTable& ServiceTable::ForKernel(uint32_t kernelVersion) {
    // Current kernels use their own array, compared through the kCurrent column.
    static const ServiceTable current(kCurrentRows, Column::kCurrent);
    // Both older tables view the same array; only the column differs, and with it which id a
    // lookup compares.
    static const ServiceTable olderSecond(kOlderRows, Column::kOlderSecond);
    // All three statics are built on the first call, even when only one kind of kernel is ever
    // seen, since each declaration is passed before any return.
    static const ServiceTable olderFirst(kOlderRows, Column::kOlderFirst);
    // Wraps the raw version so it can be compared with the release constants.
    const KernelRelease v{kernelVersion};
    // Checked newest first: a version at or above k5_2_0 never reaches the older tests.
    if (v >= release::k5_2_0)
        return current;
    // Versions from k4_4_0 up to, but not including, k5_2_0.
    if (v >= release::k4_4_0)
        return olderSecond;
    // Every version below k4_4_0, including 0, falls to the first column of the older array.
    return olderFirst;
}

// Scans the rows in order and returns the first whose chosen id equals id. When two rows carry the
// same id in this column, the later one is never returned. A hit holds the row's name, its index
// in the array and true. A miss gives a built name, an unknown row and false.
ServiceMatch ServiceTable::LookupService(uint16_t id) const {
    // Bounded by the array size as well as by the terminator check below.
    for (size_t i = 0; i < rows_.size(); ++i) {
        const ServiceRow& row = rows_[i];
        // ChosenId gives the id this table compares for the row.
        const uint16_t chosen = ChosenId(row);
        // The terminator: the chosen id and the word after it in the row are 0.
        const uint16_t next =
            column_ == Column::kOlderFirst
                ? row.secondId
                : static_cast<uint16_t>(row.returnKind | (row.parameterKinds[0] << 8));
        // Only that pair ends the scan, so a row whose id is 0 but whose next word is not is still
        // compared. Breaking here skips the rest of rows_ and falls through to the unknown result.
        if (chosen == 0 && next == 0)
            break;
        // 0x7777 marks a service missing from this generation, never a match.
        if (chosen == id && chosen != kNoServiceId)
            return ServiceMatch{row.name, static_cast<int>(i), true};
    }
    // Keeps the low twelve bits in at least three hex digits. Example: id 0x3ABC gives "Unknown
    // #abc" and row 3; id 0x0005 gives "Unknown #005" and row 0.
    return ServiceMatch{StrFormat("Unknown #%3.3x", id & 0x0FFF), UnknownRow(id), false};
}

// Out-of-range rows, negative or at or past the array size, give 0 instead of reading outside the
// table; the terminator row is in range and gives 0 too.
uint8_t ServiceTable::ReturnKind(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size())
        return 0;
    // The row index should come from a lookup in this same table.
    return rows_[static_cast<size_t>(row)].returnKind;
}

// parameter counts from 1 up to kServiceParameters; a bad row or parameter gives 0, the same value
// that marks an absent parameter in the rows.
uint8_t ServiceTable::ParameterKind(int row, int parameter) const {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size())
        return 0;
    // Parameter 0 and anything above kServiceParameters give 0.
    if (parameter < 1 || parameter > kServiceParameters)
        return 0;
    // Shifts the 1-based parameter to the 0-based array.
    return rows_[static_cast<size_t>(row)].parameterKinds[parameter - 1];
}

// Counts leading nonzero kinds. Example: the current row kvo_BlockGet() with kinds 6, 6, 3, 6, 0,
// 0 gives 4; unknown row i gives i; an out-of-range row gives 0, since its first kind reads as 0.
int ServiceTable::ParameterCount(int row) const {
    int count = 0;
    // Stops at the first zero, so any kind after a zero is never counted; the bound keeps the loop
    // within kServiceParameters.
    while (count < kServiceParameters && ParameterKind(row, count + 1) != 0)
        ++count;
    return count;
}

// Each free function looks the table up again by version. Pass the same version to ReturnKind and
// ParameterKind as to LookupService, or the row index points into another table.
ServiceMatch LookupService(uint32_t kernelVersion, uint16_t id) {
    return ServiceTable::ForKernel(kernelVersion).LookupService(id);
}

// The count comes from whichever table ForKernel picks for this version.
int ServiceCount(uint32_t kernelVersion) {
    return ServiceTable::ForKernel(kernelVersion).ServiceCount();
}

// row is an index from LookupService for the same version; out-of-range rows give 0.
uint8_t ReturnKind(uint32_t kernelVersion, int row) {
    return ServiceTable::ForKernel(kernelVersion).ReturnKind(row);
}

// parameter counts from 1, as in ServiceTable::ParameterKind.
uint8_t ParameterKind(uint32_t kernelVersion, int row, int parameter) {
    return ServiceTable::ForKernel(kernelVersion).ParameterKind(row, parameter);
}

// Renders one raw 32-bit traced value as text according to kind. Handle values and name addresses
// go through names; every other kind is formatted from the value alone.
std::string FormatValue(uint32_t value, int kind, const HandleNames& names) {
    // Reinterprets the bits as two's complement for the signed and timeout kinds.
    const int32_t signedValue = static_cast<int32_t>(value);
    switch (kind) {
        case kKindU8:
            // Only the low byte is shown: 0x1234 prints 52.
            return StrFormat("%u", value & 0xFFu);
        case kKindU16:
            // Only the low half is shown: 0x12345678 prints 22136.
            return StrFormat("%u", value & 0xFFFFu);
        case kKindU32:
            return StrFormat("%u", value);
        case kKindBool:
            // Any nonzero value, not just 1, prints TRUE.
            return value != 0 ? "TRUE" : "FALSE";
        case kKindSigned:
            // 0xFFFFFFFE prints -2.
            return StrFormat("%i", signedValue);
        case kKindHandle:
            return names.DisplayName(value);
        case kKindHex:
            // Always eight zero-padded hex digits: 31 prints 0x0000001f.
            return StrFormat("0x%8.8x", value);
        case kKindTimeout:
            // The three special values are tested before the general negative case, so -1, -2 and
            // 0 print as names rather than numbers.
            if (signedValue == -1)
                return "TMO_INF";
            if (signedValue == -2)
                return "TMO_NOCHG";
            if (signedValue == 0)
                return "TMO_NOWAIT";
            // Any other negative value prints its low 31 bits as milliseconds: 0x800003E8 prints
            // "1000 msec".
            if (signedValue < 0)
                return StrFormat("%i msec", static_cast<int>(value & 0x7FFFFFFFu));
            // Positive values print as plain numbers with no unit: 250 prints 250.
            return StrFormat("%i", signedValue);
        case kKindNameAddress:
            // When names yields a name for the value it is used; otherwise the value prints in the
            // same eight-digit hex form as kKindHex.
            if (auto name = names.NameOfSecondKey(value))
                return *name;
            return StrFormat("0x%8.8x", value);
        // Any kind without a case yields an empty string, not an error.
        default:
            return {};
    }
}

}  // namespace kvo
