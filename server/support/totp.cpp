/*
 * Implements TOTP codes: base32 secrets, HMAC-SHA1 over an 8-byte step counter, truncated to six
 * digits. matchingStep accepts the steps just before and after the current one. address builds the
 * otpauth link an authenticator app scans.
 */
#include "support/totp.h"

#include <glib.h>

#include <array>
#include <memory>

#include "support/secrets.h"

namespace quillfern::server {
namespace {

// The RFC 4648 base32 alphabet.
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Feeds 8 bits per byte into buffer and emits a character per 5 bits. Only the low bits are read,
// so overflow in the high bits of buffer does no harm. For example, 20 bytes are 160 bits, which
// gives exactly 32 characters with none left over.
std::string base32(std::string_view bytes) {
    std::string text;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            text += alphabet[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    if (bits > 0) {
        // Leftover bits are padded with zeros on the right. No '=' padding is added.
        text += alphabet[(buffer << (5 - bits)) & 31];
    }
    return text;
}

std::optional<std::string> fromBase32(std::string_view text) {
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Case-insensitive. Any character outside the alphabet, such as a space or '=', makes the
        // whole secret invalid.
        const auto index = alphabet.find(g_ascii_toupper(c));
        if (index == std::string_view::npos) {
            return std::nullopt;
        }
        buffer = (buffer << 5) | static_cast<unsigned>(index);
        bits += 5;
        // Trailing bits that do not fill a byte are dropped. For example, 32 characters give 160
        // bits, which is 20 bytes.
        if (bits >= 8) {
            bytes += static_cast<char>((buffer >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    return bytes;
}

std::string escaped(std::string_view text) {
    std::unique_ptr<char, decltype(&g_free)> out(
        g_uri_escape_string(std::string(text).c_str(), nullptr, FALSE), &g_free);
    return out.get();
}

}  // namespace

std::string Totp::newSecret() {
    // 20 random bytes give a 32-character secret.
    return base32(randomBytes(20));
}

std::optional<std::string> Totp::code(std::string_view base32Secret, std::int64_t step) {
    const auto key = fromBase32(base32Secret);
    // Both an unparsable secret and an empty key yield no code.
    if (!key || key->empty()) {
        return std::nullopt;
    }
    std::array<guint8, 8> counter{};
    // Writes the step as an 8-byte big-endian counter, lowest byte last.
    for (int i = 7; i >= 0; --i) {
        counter[static_cast<std::size_t>(i)] = static_cast<guint8>(step & 0xff);
        step >>= 8;
    }
    std::unique_ptr<GHmac, decltype(&g_hmac_unref)> hmac(
        g_hmac_new(G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(key->data()), key->size()),
        &g_hmac_unref);
    g_hmac_update(hmac.get(), counter.data(), counter.size());
    std::array<guint8, 20> digest{};
    gsize length = digest.size();
    g_hmac_get_digest(hmac.get(), digest.data(), &length);
    // Dynamic truncation: offset is at most 15, so offset+3 is at most 18 and stays within the
    // 20-byte digest. The top bit is masked off to leave a 31-bit value.
    const unsigned offset = digest[19] & 0x0f;
    const std::uint32_t value = ((digest[offset] & 0x7fu) << 24) | (digest[offset + 1] << 16) |
                                (digest[offset + 2] << 8) | digest[offset + 3];
    char text[7];
    // Keeps leading zeros; for example, 42 becomes "000042".
    g_snprintf(text, sizeof text, "%06u", value % 1'000'000u);
    return std::string(text);
}

std::optional<std::int64_t> Totp::matchingStep(std::string_view base32Secret,
                                               std::string_view candidate, std::int64_t nowMs) {
    const std::int64_t now = stepAt(nowMs);
    std::optional<std::int64_t> found;
    // All three steps are always computed and compared, so timing shows nothing.
    for (std::int64_t step = now - 1; step <= now + 1; ++step) {
        const auto expected = code(base32Secret, step);
        if (expected && equalInConstantTime(*expected, candidate) && !found) {
            found = step;
        }
    }
    return found;
}

std::string Totp::address(std::string_view issuer, std::string_view account,
                          std::string_view base32Secret) {
    // Issuer and account are URI-escaped. The base32 secret uses only letters and digits, so it is
    // inserted as is.
    return "otpauth://totp/" + escaped(issuer) + ":" + escaped(account) +
           "?secret=" + std::string(base32Secret) + "&issuer=" + escaped(issuer) +
           "&algorithm=SHA1&digits=6&period=30";
}

}  // namespace quillfern::server
