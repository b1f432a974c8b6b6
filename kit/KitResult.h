// The kit's own failure codes. The client only tells success (0) and a wrong
// password (40979, PX_WRONG_PASSWORD in PxKit.h) apart and shows every other
// code as a number, so these exist for the reader of that number and for the
// kit's tests. They sit in the same 0xA0xx range as the wrong password.
#pragma once

#include <cstdint>

enum TKitResult : int32_t {
    PX_E_INVALID_HANDLE = 40961,        // not the handle of an open connection
    PX_E_INVALID_ARGUMENT = 40962,      // null buffer, bad length, unknown mode or parameter
    PX_E_NO_ROOM = 40963,               // too many open connections or digest contexts
    PX_E_NO_KEY_FILE = 40964,           // a key-file operation on a digest-only connection
    PX_E_FILE_MISSING = 40965,          // no key file at the connection's path
    PX_E_FILE_DAMAGED = 40966,          // not a key file, wrong version, bad checksum or layout
    PX_E_NO_KEY_PAIR = 40967,           // the key file is formatted but holds no key pair
    PX_E_FILE_READ = 40968,             // the key file cannot be read
    PX_E_FILE_WRITE = 40969,            // the key file cannot be written
    PX_E_CRYPTO = 40970,                // the cryptographic library failed
    PX_E_PASSWORDS_DIFFER = 40971,      // key generation got two different passwords
    PX_E_CERTIFICATE_DAMAGED = 40972,   // the certificate is not a certificate of this kit
    PX_E_CERTIFICATE_OTHER_KEY = 40973, // the certificate belongs to another key pair
    PX_E_UNKNOWN_ALGORITHM = 40974,     // a digest algorithm other than 1
    PX_E_KEY_DAMAGED = 40975,           // the unsealed private key is damaged or not the public key's
    PX_E_NO_MEMORY = 40976,
    PX_E_INTERNAL = 40977,              // anything else that went wrong inside the kit
    PX_E_SIGN_WRONG_PASSWORD = 40980,   // the password does not open the key for a signature
};

// GetMouseSeed reports failure as 0 or less.
enum TSeedResult : int32_t {
    PX_SEED_OK = 1,
    PX_SEED_NO_BUFFER = -1,
    PX_SEED_NO_RANDOM = -2,
};
