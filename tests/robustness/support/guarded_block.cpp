/*
 * Reserves one inaccessible mapping and opens only its middle pages, so an access that leaves
 * those pages on either side faults. The constructor sets the data pointer that ProtectWithin
 * offsets, and the destructor unmaps the whole reservation, revoked pages included. A failed
 * mapping leaves base_ null, so Ok() must hold before the block is used.
 */
#include "guarded_block.h"

#include <sys/mman.h>
#include <unistd.h>

namespace VornTest {

namespace {

size_t RoundUpToPages(size_t length) {
    const size_t page = GuardedBlock::PageSize();
    return (length + page - 1) / page * page;
}

}  // namespace

size_t GuardedBlock::PageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

GuardedBlock::GuardedBlock(size_t length, Flush flush) : length_(length) {
    const size_t page = PageSize();
    const size_t body = RoundUpToPages(length);
    mapped_ = body + 2 * page;
    void* base = mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(base);
    if (body != 0 && mprotect(base_ + page, body, PROT_READ | PROT_WRITE) != 0) {
        munmap(base_, mapped_);
        base_ = nullptr;
        return;
    }
    // With 4096-byte pages, a High block of 100 bytes starts 3996 bytes into the body, so its
    // address is not page-aligned.
    data_ = flush == Flush::Low ? base_ + page : base_ + page + body - length;
}

GuardedBlock::~GuardedBlock() {
    if (base_ != nullptr) munmap(base_, mapped_);
}

void GuardedBlock::ProtectWithin(size_t offset, size_t length) {
    const size_t page = PageSize();
    const uintptr_t start = reinterpret_cast<uintptr_t>(data_ + offset);
    const uintptr_t first = (start + page - 1) / page * page;
    const uintptr_t end = (start + length) / page * page;
    // Without a whole page inside the range, end can fall below first and the unsigned difference
    // would wrap.
    if (end > first) mprotect(reinterpret_cast<void*>(first), end - first, PROT_NONE);
}

uint8_t* GuardedBlock::Unreachable() {
    // One page mapped without access for the whole run.
    static uint8_t* const page = static_cast<uint8_t*>(
        mmap(nullptr, PageSize(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    return page + PageSize() / 2;
}

}  // namespace VornTest
