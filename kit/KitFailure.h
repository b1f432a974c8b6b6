// Inside the kit a failure travels as an exception carrying its result code;
// every export catches it at the C boundary and returns the code.
#pragma once

#include <cstdint>

class EKitFailure {
public:
    explicit EKitFailure(int32_t code) : FCode(code) {}
    int32_t Code() const { return FCode; }

private:
    int32_t FCode;
};
