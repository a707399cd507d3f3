/*
 * Holds a text either in the object's own bytes or in a heap block that it owns, and the last byte
 * tells which. Copying builds new storage, while moving takes over the bytes and leaves the source
 * as an empty text. Storing overwrites the bytes without freeing anything, so an old block must be
 * released before.
 */
#include "core/compacttext.h"

#include <cstring>
#include <limits>

CCompactText::CCompactText(CCompactText&& other) noexcept {
  // The bytes may hold a block's address, so the source's tag is reset below; otherwise both
  // destructors would free the same block.
  std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
  other.m_bytes[kTag] = 0;
  other.m_bytes[0] = '\0';
}

CCompactText& CCompactText::operator=(const CCompactText& other) {
  if (this != &other) *this = other.view();
  return *this;
}

CCompactText& CCompactText::operator=(CCompactText&& other) noexcept {
  if (this == &other) return *this;
  Release();
  std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
  other.m_bytes[kTag] = 0;
  other.m_bytes[0] = '\0';
  return *this;
}

CCompactText& CCompactText::operator=(std::string_view text) {
  // The text may be a view of this object's own characters.
  CCompactText made(text);
  return *this = std::move(made);
}

char* CCompactText::HeapData() const {
  char* data = nullptr;
  std::memcpy(&data, m_bytes, sizeof data);
  return data;
}

size_t CCompactText::HeapSize() const {
  uint32_t size = 0;
  std::memcpy(&size, m_bytes + sizeof(char*), sizeof size);
  return size;
}

void CCompactText::Store(std::string_view text) {
  // The length is kept in 32 bits, which is what fits between the address and the tag.
  if (text.size() > std::numeric_limits<uint32_t>::max()) text = text.substr(0, std::numeric_limits<uint32_t>::max());
  if (text.size() <= kInlineMax) {
    if (!text.empty()) std::memcpy(m_bytes, text.data(), text.size());
    m_bytes[text.size()] = '\0';
    m_bytes[kTag] = static_cast<char>(text.size());
    return;
  }
  char* data = new char[text.size() + 1];
  std::memcpy(data, text.data(), text.size());
  data[text.size()] = '\0';
  const uint32_t size = static_cast<uint32_t>(text.size());
  std::memcpy(m_bytes, &data, sizeof data);
  std::memcpy(m_bytes + sizeof data, &size, sizeof size);
  m_bytes[kTag] = static_cast<char>(kHeapTag);
}

void CCompactText::Release() {
  if (OnHeap()) delete[] HeapData();
  m_bytes[kTag] = 0;
  m_bytes[0] = '\0';
}
