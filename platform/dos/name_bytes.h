/*
 * The bytes of a directory's names: a buffer that grows, shrinks and gives
 * up its first bytes in place (realloc), so the names of a large directory
 * are not held twice while they are read or handed out.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace platform {

class NameBytes {
 public:
  NameBytes() = default;
  NameBytes(const NameBytes& other) { Append(other.View()); }
  NameBytes(NameBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  NameBytes& operator=(const NameBytes& other) {
    if (this != &other) {
      size_ = 0;
      Append(other.View());
    }
    return *this;
  }
  NameBytes& operator=(NameBytes&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~NameBytes() { std::free(data_); }

  const char* Data() const { return data_; }
  char* Data() { return data_; }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return capacity_; }
  std::string_view View() const { return std::string_view(data_, size_); }
  char operator[](std::size_t i) const { return data_[i]; }

  void Clear() { size_ = 0; }
  void Append(std::string_view bytes) {
    if (bytes.empty())
      return;
    if (size_ + bytes.size() > capacity_)
      Reallocate(std::max(size_ + bytes.size(), capacity_ * 2));
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  void PushBack(char byte) { Append(std::string_view(&byte, 1)); }
  // Sets the size to size; bytes beyond the old size are not set.
  void Resize(std::size_t size) {
    if (size > capacity_)
      Reallocate(size);
    size_ = size;
  }
  void Reserve(std::size_t capacity) {
    if (capacity > capacity_)
      Reallocate(capacity);
  }
  // Gives back the room beyond the size.
  void ShrinkToFit() {
    if (capacity_ > size_)
      Reallocate(size_);
  }
  // Gives up the first count bytes and their room.
  void DropFront(std::size_t count) {
    std::memmove(data_, data_ + count, size_ - count);
    size_ -= count;
    ShrinkToFit();
  }

 private:
  void Reallocate(std::size_t capacity) {
    if (capacity == 0) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
      return;
    }
    void* moved = std::realloc(data_, capacity);
    if (moved == nullptr)
      throw std::bad_alloc();
    data_ = static_cast<char*>(moved);
    capacity_ = capacity;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace platform
