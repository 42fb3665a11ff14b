/*
 * Tells a body's media kind from its first bytes and decides how much of another origin's answer a
 * movie may get. MediaKindOf runs strict checks in a fixed order and returns the first that
 * matches. TBytes gives bounded reads that yield 0 past the end, so a short body fails a check
 * instead of reading out of range. SameOrigin compares scheme, host and port. CrossOriginRule
 * combines an answer's status, its kind and whether the page reads what the movie gets.
 */
#include "logic/MediaSignature.h"

#include <QUrl>

namespace {
// Holds a reference, so it must not outlive the QByteArray it wraps; MediaKindOf keeps both on its
// own stack.
class TBytes {
  public:
    explicit TBytes(const QByteArray& bytes) : bytes_(bytes) {}
    int Size() const { return static_cast<int>(bytes_.size()); }
    unsigned At(int i) const {
        return i >= 0 && i < bytes_.size() ? static_cast<unsigned char>(bytes_[i]) : 0u;
    }
    // Big-endian. A read that runs past the end fills the missing bytes with 0.
    quint32 Be32(int i) const { return At(i) << 24 | At(i + 1) << 16 | At(i + 2) << 8 | At(i + 3); }
    quint32 Le32(int i) const { return At(i + 3) << 24 | At(i + 2) << 16 | At(i + 1) << 8 | At(i); }
    bool StartsWith(const char* text) const { return bytes_.startsWith(text); }

  private:
    const QByteArray& bytes_;
};

bool IsMovie(const TBytes& b) {
    const bool signature = b.StartsWith("FWS") || b.StartsWith("CWS") || b.StartsWith("ZWS");
    // A version the player knew, and a length that can hold a header.
    return signature && b.Size() >= 8 && b.At(3) >= 1 && b.At(3) <= 60 && b.Le32(4) >= 8;
}

bool IsJpeg(const TBytes& b) {
    // The start of image, then another marker.
    return b.At(0) == 0xFF && b.At(1) == 0xD8 && b.At(2) == 0xFF && b.At(3) >= 0xC0 &&
           b.At(3) <= 0xFE;
}

bool IsPng(const TBytes& b) {
    // Beyond the signature, it also requires the first chunk to be IHDR with a length of 13.
    return b.StartsWith("\x89PNG\r\n\x1a\n") && b.Be32(8) == 13 && b.At(12) == 'I' &&
           b.At(13) == 'H' && b.At(14) == 'D' && b.At(15) == 'R';
}

bool IsGif(const TBytes& b) {
    return b.StartsWith("GIF87a") || b.StartsWith("GIF89a");
}

bool IsFlv(const TBytes& b) {
    // Requires a version byte of 1, no flag bits set outside those the mask leaves, and a header
    // length of 9.
    return b.StartsWith("FLV") && b.At(3) == 1 && (b.At(4) & 0xFA) == 0 && b.Be32(5) == 9;
}

bool IsMp4(const TBytes& b) {
    const quint32 box = b.Be32(0);
    auto brandChar = [&](int i) {
        const unsigned c = b.At(i);
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == ' ';
    };
    // Requires a first box of 16 to 4096 bytes, a multiple of 4, of type ftyp, whose
    // four-character brand is made of letters, digits or spaces.
    return box >= 16 && box <= 4096 && box % 4 == 0 && b.At(4) == 'f' && b.At(5) == 't' &&
           b.At(6) == 'y' && b.At(7) == 'p' && brandChar(8) && brandChar(9) && brandChar(10) &&
           brandChar(11);
}

// The length of the MPEG audio layer III frame whose header is at i; 0 when none is there.
int Mp3FrameAt(const TBytes& b, int i) {
    // The frame sync: every bit of the first byte and the top three bits of the second must be
    // set.
    if (b.At(i) != 0xFF || (b.At(i + 1) & 0xE0) != 0xE0) {
        return 0;
    }
    const unsigned version = (b.At(i + 1) >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const unsigned layer = (b.At(i + 1) >> 1) & 3;    // 1: layer III
    const unsigned rateIndex = b.At(i + 2) >> 4;
    const unsigned sampleIndex = (b.At(i + 2) >> 2) & 3;
    const unsigned padding = (b.At(i + 2) >> 1) & 1;
    // Rejects the reserved version, any layer but III, bitrate indexes 0 and 15, and sample index
    // 3; for these no frame length is computed.
    if (version == 1 || layer != 1 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3) {
        return 0;
    }
    static const int kbps1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kbps2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int rates[3][3] = {
        {11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const bool mpeg1 = version == 3;
    const int kbps = mpeg1 ? kbps1[rateIndex] : kbps2[rateIndex];
    // Versions 0, 2 and 3 pick rows 0, 1 and 2; version 1 was rejected above.
    const int rate = rates[version == 0 ? 0 : version - 1][sampleIndex];
    // For MPEG-1 at 128 kbps and 44100 Hz, 144 * 128000 / 44100 is 417 after integer division, or
    // 418 with padding.
    return (mpeg1 ? 144 : 72) * kbps * 1000 / rate + static_cast<int>(padding);
}

bool IsMp3(const TBytes& b, qint64 bodySize) {
    if (b.StartsWith("ID3")) {
        // An ID3v2 tag: a version, no unknown flags, a size of seven bits a byte.
        return b.At(3) >= 2 && b.At(3) <= 4 && b.At(4) != 0xFF && (b.At(5) & 0x0F) == 0 &&
               b.At(6) < 0x80 && b.At(7) < 0x80 && b.At(8) < 0x80 && b.At(9) < 0x80;
    }
    // Bare frames: a second frame where the first ends, or the body ends with the first.
    const int length = Mp3FrameAt(b, 0);
    if (length == 0) {
        return false;
    }
    // The second header is read through TBytes, so if the first frame ends beyond the bytes given,
    // the reads yield 0 and the check fails.
    return length == bodySize || Mp3FrameAt(b, length) > 0;
}
}  // namespace

TMediaKind MediaKindOf(const QByteArray& firstBytes, qint64 bodySize) {
    const TBytes b(firstBytes);
    if (IsMovie(b)) {
        return TMediaKind::Movie;
    }
    if (IsJpeg(b)) {
        return TMediaKind::Jpeg;
    }
    if (IsPng(b)) {
        return TMediaKind::Png;
    }
    if (IsGif(b)) {
        return TMediaKind::Gif;
    }
    if (IsFlv(b)) {
        return TMediaKind::Flv;
    }
    if (IsMp4(b)) {
        return TMediaKind::Mp4;
    }
    if (IsMp3(b, bodySize)) {
        return TMediaKind::Mp3;
    }
    return TMediaKind::None;
}

bool SameOrigin(const QString& a, const QString& b) {
    const QUrl x(a);
    const QUrl y(b);
    const auto port = [](const QUrl& u) {
        return u.port(u.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    // An address with no host never matches anything, not even itself.
    return !x.host().isEmpty() && x.scheme().compare(y.scheme(), Qt::CaseInsensitive) == 0 &&
           x.host().compare(y.host(), Qt::CaseInsensitive) == 0 && port(x) == port(y);
}

TCrossOriginRule CrossOriginRule(long status, TMediaKind kind, bool pageReads) {
    // Any answer outside 2xx gives only its status, whatever its body.
    if (status < 200 || status > 299) {
        return TCrossOriginRule::StatusOnly;
    }
    // For example, a 2xx PNG gives Body. It gives AskPolicy when pageReads is true or when the
    // kind is None.
    return kind != TMediaKind::None && !pageReads ? TCrossOriginRule::Body
                                                  : TCrossOriginRule::AskPolicy;
}
