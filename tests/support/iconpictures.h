#pragma once
// Pictures for icon files that tests write: one colour over the square.
#include <cstdint>

#include "platform/icon.h"

inline CIconImage FilledPicture(int size, uint32_t argb) {
  CIconImage picture;
  picture.width = size;
  picture.height = size;
  picture.argb.assign(static_cast<size_t>(size) * size, argb);
  return picture;
}
