#pragma once
// The splash picture: PCX bytes drawn at build time by tools/splashgen.cpp
// and compiled into the program.
#include <cstddef>

const unsigned char* splash_PictureBytes(size_t* size);
