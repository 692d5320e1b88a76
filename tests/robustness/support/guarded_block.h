// Memory laid between PROT_NONE pages, so that the first access outside a
// byte range faults on the spot instead of going unnoticed.
#ifndef VORN_TESTS_GUARDED_BLOCK_H
#define VORN_TESTS_GUARDED_BLOCK_H

#include <stddef.h>
#include <stdint.h>

namespace VornTest {

enum class Flush {
    Low,   // the first byte follows a guard page
    High,  // the last byte precedes a guard page
};

class GuardedBlock {
public:
    // `length` readable and writable bytes flush against a guard page on the
    // chosen side; the other side is padded to a whole page and then guarded
    // as well. A length of 0 yields a pointer into a guard page.
    GuardedBlock(size_t length, Flush flush);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    uint8_t* Data() const { return data_; }
    size_t Length() const { return length_; }
    bool Ok() const { return base_ != nullptr; }

    // Revokes access to the whole pages that lie within [offset, offset +
    // length) of the block; partial pages at either end stay accessible.
    void ProtectWithin(size_t offset, size_t length);

    // An address inside a guard page: any access to it faults.
    static uint8_t* Unreachable();

    static size_t PageSize();

private:
    uint8_t* base_ = nullptr;
    size_t mapped_ = 0;
    uint8_t* data_ = nullptr;
    size_t length_ = 0;
};

}  // namespace VornTest

#endif  // VORN_TESTS_GUARDED_BLOCK_H
