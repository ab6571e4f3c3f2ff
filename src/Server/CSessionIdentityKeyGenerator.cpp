/*
 * Counts up in one shared generator, testing the limit before the increment so the signed counter
 * cannot overflow.
 */
#include "Server/CSessionIdentityKeyGenerator.h"

int32_t CSessionIdentityKeyGenerator::Next() {
  if (counter_ >= 2147483647) counter_ = 1;
  return ++counter_;
}

CSessionIdentityKeyGenerator& InstanceCSessionIdentityKeyGenerator() {
  static CSessionIdentityKeyGenerator generator;
  return generator;
}
