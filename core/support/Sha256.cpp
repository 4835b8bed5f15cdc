#include "core/support/Sha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <stdexcept>
#include <string>
#include <type_traits>

#ifndef OPENSSL_SHLIB_VERSION
#error "the crypto library's headers give no shared library version (OpenSSL 3 or later needed)"
#endif

namespace tidewell {

namespace {

#define TIDEWELL_TEXT(value) #value
#define TIDEWELL_VALUE_TEXT(value) TIDEWELL_TEXT(value)

// The crypto library is loaded when the first digest is taken, not with the program: linked, it
// costs every start thousands of symbol bindings for a digest that a run may never take. The
// headers still declare each call, so the types are checked as with a linked library.
struct Crypto {
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) finish = nullptr;
    std::string failure;

    Crypto() {
        const char* name = "libcrypto.so." TIDEWELL_VALUE_TEXT(OPENSSL_SHLIB_VERSION);
        void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            failure = std::string("SHA-256 is not available: ") + ::dlerror();
            return;
        }
        // Never closed: the program may take a digest at any time.
        const auto find = [&](auto& function, const char* symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                ::dlsym(library, symbol));
            if (function == nullptr && failure.empty()) {
                failure = std::string("SHA-256 is not available: ") + name + " has no " + symbol;
            }
        };
        find(newContext, "EVP_MD_CTX_new");
        find(freeContext, "EVP_MD_CTX_free");
        find(sha256, "EVP_sha256");
        find(init, "EVP_DigestInit_ex");
        find(update, "EVP_DigestUpdate");
        find(finish, "EVP_DigestFinal_ex");
    }

    static const Crypto& loaded() {
        static const Crypto crypto;
        if (!crypto.failure.empty()) {
            throw std::runtime_error(crypto.failure);
        }
        return crypto;
    }
};

#undef TIDEWELL_VALUE_TEXT
#undef TIDEWELL_TEXT

} // namespace

Sha256::Sha256() {
    const Crypto& crypto = Crypto::loaded();
    context_ = crypto.newContext();
    if (context_ == nullptr ||
        crypto.init(static_cast<EVP_MD_CTX*>(context_), crypto.sha256(), nullptr) != 1) {
        crypto.freeContext(static_cast<EVP_MD_CTX*>(context_));
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() {
    Crypto::loaded().freeContext(static_cast<EVP_MD_CTX*>(context_));
}

void Sha256::update(std::string_view bytes) {
    Crypto::loaded().update(static_cast<EVP_MD_CTX*>(context_), bytes.data(), bytes.size());
}

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    Crypto::loaded().finish(static_cast<EVP_MD_CTX*>(context_), digest.data(), &length);
    return digest;
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

std::string hexLower(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

std::string sha256Hex(std::string_view bytes) {
    const auto digest = sha256(bytes);
    return hexLower(digest.data(), digest.size());
}

} // namespace tidewell
