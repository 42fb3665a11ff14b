/*
 * Checks MediaKindOf on heads of real media beside text that begins with the same bytes, and
 * SameOrigin on pairs of addresses. Bytes and Mp3Frames build buffers holding zeros and bytes
 * above 127, which string literals cannot easily give.
 */
#include <gtest/gtest.h>

#include "logic/MediaSignature.h"
#include "support/TestSwf.h"

namespace {
// Each int becomes one byte, so 0xFF is stored as a single byte and zeros are kept rather than
// ending the buffer.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int v : values) {
        bytes.append(static_cast<char>(v));
    }
    return bytes;
}

// Two MPEG-1 layer III frames of 128 kbit/s at 44.1 kHz, 417 bytes each.
QByteArray Mp3Frames() {
    // A four-byte header plus 413 zeros makes 417 bytes, the frame length 144 × 128000 / 44100 =
    // 417.9 truncated.
    QByteArray frame = Bytes({0xFF, 0xFB, 0x90, 0x64}) + QByteArray(413, '\0');
    return frame + frame;
}
}  // namespace

// Media of another origin reach a movie by a strict reading of their first bytes; text, however
// it begins, never does.
TEST(MediaSignature, MediaAreToldApartFromTextThatLooksLikeThem) {
    const struct {
        const char* what;
        QByteArray bytes;
        TMediaKind kind;
    } cases[] = {
        {"a movie", SolidColourSwf({1, 2, 3}), TMediaKind::Movie},
        {"a compressed movie", "CWS\x0a\x40\x00\x00\x00" + QByteArray(32, 'z'), TMediaKind::Movie},
        {"three letters", "FWS", TMediaKind::None},
        {"JPEG", Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + "JFIF", TMediaKind::Jpeg},
        {"PNG", "\x89PNG\r\n\x1a\n" + Bytes({0, 0, 0, 13}) + "IHDR", TMediaKind::Png},
        {"PNG's signature alone", "\x89PNG\r\n\x1a\n", TMediaKind::None},
        {"GIF", "GIF89a\x10\x00", TMediaKind::Gif},
        {"text about GIF8", "GIF8 is an image format", TMediaKind::None},
        {"an ID3 tag", "ID3" + Bytes({3, 0, 0, 0, 0, 2, 1}), TMediaKind::Mp3},
        {"text beginning ID3", "ID3 tags are metadata", TMediaKind::None},
        {"MP3 frames", Mp3Frames(), TMediaKind::Mp3},
        {"UTF-16 text with a byte-order mark",
         Bytes({0xFF, 0xFE}) + QByteArray("h\0e\0l\0l\0o\0", 10), TMediaKind::None},
        {"UTF-16 text in the other order", Bytes({0xFE, 0xFF, 0, 'h', 0, 'i'}), TMediaKind::None},
        {"one MP3 frame header and text", Bytes({0xFF, 0xFB, 0x90, 0x64}) + "and then some text",
         TMediaKind::None},
        {"FLV", "FLV" + Bytes({1, 5, 0, 0, 0, 9}), TMediaKind::Flv},
        {"text beginning FLV", "FLV files hold video", TMediaKind::None},
        {"MP4", Bytes({0, 0, 0, 24}) + "ftypisom" + QByteArray(12, '\0'), TMediaKind::Mp4},
        {"variables", "&score=10&name=x", TMediaKind::None},
        {"XML", "<?xml version=\"1.0\"?>", TMediaKind::None},
        {"nothing", "", TMediaKind::None},
    };
    // Each real head is paired with text sharing its first bytes: "FWS" alone, a PNG signature
    // with no chunk, one MP3 header followed by text, all of which must be None.
    for (const auto& c : cases) {
        EXPECT_EQ(MediaKindOf(c.bytes, c.bytes.size()), c.kind) << c.what;
    }
}

// Another origin is another scheme, host or port.
TEST(MediaSignature, OriginsAreSchemeHostAndPort) {
    // Host case is ignored and a port equal to the scheme's default (80 for http, 443 for https)
    // counts as the same as no port.
    EXPECT_TRUE(SameOrigin("http://Example.com/a.swf", "http://example.com:80/b/c.txt"));
    EXPECT_TRUE(SameOrigin("https://example.com/a", "https://example.com:443/"));
    EXPECT_FALSE(SameOrigin("http://example.com/a", "https://example.com/a"));
    EXPECT_FALSE(SameOrigin("http://example.com/a", "http://example.com:8080/a"));
    EXPECT_FALSE(SameOrigin("http://example.com/a", "http://cdn.example.com/a"));
    // Two empty addresses are not one origin.
    EXPECT_FALSE(SameOrigin("", ""));
}
