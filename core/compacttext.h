#pragma once
// A text in 16 bytes, for the many short values a refresh keeps (rule values,
// player fields): up to 14 characters sit in the object itself, longer ones
// in one heap block of exactly their size.  std::string takes 32 bytes and
// keeps 15 in place, so a record holding thousands of short texts costs half.
// Always zero-terminated; an embedded zero byte ends c_str() but not view().
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CCompactText {
 public:
  CCompactText() { m_bytes[kTag] = 0; m_bytes[0] = '\0'; }
  CCompactText(std::string_view text) { Store(text); }  // NOLINT: a text converts like std::string
  CCompactText(const char* text) { Store(text ? std::string_view(text) : std::string_view()); }  // NOLINT
  CCompactText(const CCompactText& other) { Store(other.view()); }
  CCompactText(CCompactText&& other) noexcept;
  ~CCompactText() { Release(); }

  CCompactText& operator=(const CCompactText& other);
  CCompactText& operator=(CCompactText&& other) noexcept;
  CCompactText& operator=(std::string_view text);
  CCompactText& operator=(const char* text) { return *this = std::string_view(text ? text : ""); }
  CCompactText& operator=(const std::string& text) { return *this = std::string_view(text); }

  const char* c_str() const { return OnHeap() ? HeapData() : m_bytes; }
  const char* data() const { return c_str(); }
  size_t size() const { return OnHeap() ? HeapSize() : static_cast<size_t>(m_bytes[kTag]); }
  size_t length() const { return size(); }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return std::string_view(c_str(), size()); }
  operator std::string_view() const { return view(); }  // NOLINT: reads like std::string
  std::string str() const { return std::string(view()); }
  void clear() { *this = std::string_view(); }

  friend bool operator==(const CCompactText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const CCompactText& a, const CCompactText& b) { return a.view() == b.view(); }
  friend bool operator==(const CCompactText& a, const char* b) { return a.view() == std::string_view(b ? b : ""); }

  static constexpr size_t kInlineMax = 14;

 private:
  // On the heap, bytes 0-7 hold the block's address and 8-11 the length.
  static constexpr size_t kTag = 15;              // the last byte: the length in place, or kHeapTag
  static constexpr unsigned char kHeapTag = 0xFF;  // the text is on the heap

  bool OnHeap() const { return static_cast<unsigned char>(m_bytes[kTag]) == kHeapTag; }
  char* HeapData() const;
  size_t HeapSize() const;
  void Store(std::string_view text);
  void Release();

  alignas(8) char m_bytes[16];
};

static_assert(sizeof(CCompactText) == 16);
