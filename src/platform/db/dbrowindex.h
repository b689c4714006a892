#pragma once
// The row index of a data set: a growing array of small plain records that grows in place.
// A million-row result appends a million entries one block at a time; a std::vector would
// allocate twice the size at each growth, copy, and free the old array, so every growth
// touches fresh pages and the old and the new array are resident together. Here the array
// grows with realloc, which for a large array moves the pages in the kernel (mremap) without
// copying them or faulting them in again: about half the page faults of the index and no
// second copy at the peak.
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace db::detail {

template <typename T>
class RowIndex {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the index moves its entries as bytes");

public:
    RowIndex() = default;
    RowIndex(const RowIndex &) = delete;
    RowIndex &operator=(const RowIndex &) = delete;
    RowIndex(RowIndex &&other) noexcept
        : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)),
          FCapacity(std::exchange(other.FCapacity, 0))
    {
    }
    RowIndex &operator=(RowIndex &&other) noexcept
    {
        if (this != &other) {
            std::free(FData);
            FData = std::exchange(other.FData, nullptr);
            FSize = std::exchange(other.FSize, 0);
            FCapacity = std::exchange(other.FCapacity, 0);
        }
        return *this;
    }
    ~RowIndex() { std::free(FData); }

    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    T *begin() { return FData; }
    T *end() { return FData + FSize; }
    const T *begin() const { return FData; }
    const T *end() const { return FData + FSize; }
    T &operator[](std::size_t i) { return FData[i]; }
    const T &operator[](std::size_t i) const { return FData[i]; }

    // Keeps the memory, as std::vector::clear does.
    void clear() { FSize = 0; }

    void push_back(const T &value)
    {
        if (FSize == FCapacity)
            grow(FSize + 1);
        FData[FSize++] = value;
    }

    void insert(T *at, const T &value)
    {
        const std::size_t pos = std::size_t(at - FData);
        if (FSize == FCapacity)
            grow(FSize + 1);
        std::memmove(FData + pos + 1, FData + pos, (FSize - pos) * sizeof(T));
        FData[pos] = value;
        ++FSize;
    }

    void erase(T *at)
    {
        const std::size_t pos = std::size_t(at - FData);
        std::memmove(FData + pos, FData + pos + 1, (FSize - pos - 1) * sizeof(T));
        --FSize;
    }

private:
    void grow(std::size_t needed)
    {
        std::size_t capacity = FCapacity ? FCapacity * 2 : 64;
        while (capacity < needed)
            capacity *= 2;
        void *data = std::realloc(FData, capacity * sizeof(T));
        if (!data)
            throw std::bad_alloc();
        FData = static_cast<T *>(data);
        FCapacity = capacity;
    }

    T *FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

} // namespace db::detail
