#pragma once
#include <cstdint>

struct MD5Context {
  uint32_t count[2];  // bit count, low word first
  uint32_t state[4];  // A, B, C, D
  uint8_t buffer[64];
};

void md5_Init(MD5Context* context);
void md5_Update(MD5Context* context, const uint8_t* bytes, int length);
void md5_Final(MD5Context* context, uint8_t digest[16]);
void md5_Transform(uint32_t state[4], const uint8_t block[64]);
