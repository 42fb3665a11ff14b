#pragma once

#include <QByteArray>
#include <initializer_list>
#include <string>
#include <variant>

struct SwfColour {
    int red;
    int green;
    int blue;
};

// Flash movies built here byte by byte.
class SwfBits {
  public:
    void Put(quint32 value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bits_ = (bits_ << 1) | ((value >> i) & 1u);
            if (++used_ == 8) {
                Flush();
            }
        }
    }
    void PutSigned(qint32 value, int count) { Put(static_cast<quint32>(value), count); }
    QByteArray Bytes() {
        if (used_ > 0) {
            bits_ <<= 8 - used_;
            Flush();
        }
        return bytes_;
    }

  private:
    void Flush() {
        bytes_.append(static_cast<char>(bits_ & 0xFF));
        bits_ = 0;
        used_ = 0;
    }
    QByteArray bytes_;
    quint32 bits_ = 0;
    int used_ = 0;
};

inline QByteArray Le16(int value) {
    QByteArray bytes;
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
    return bytes;
}

inline QByteArray SwfTag(int code, const QByteArray& body) {
    if (body.size() < 63) {
        return Le16((code << 6) | static_cast<int>(body.size())) + body;
    }
    const quint32 length = static_cast<quint32>(body.size());
    return Le16((code << 6) | 63) + QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
}

// A rectangle from 0,0 to width x height pixels, in twips, as movies write their stage and shapes.
inline QByteArray SwfRect(int width, int height) {
    SwfBits rect;
    rect.Put(16, 5);  // the size of each field
    for (int v : {0, width * 20, 0, height * 20}) {
        rect.PutSigned(v, 16);
    }
    return rect.Bytes();
}

// A movie of the given tags on a stage of width x height pixels, at 12 frames a second.
inline QByteArray SwfMovie(const QByteArray& tags, int width = 200, int height = 200,
                           int version = 6, int frames = 1) {
    const QByteArray body =
        SwfRect(width, height) + Le16(12 << 8) + Le16(frames) + tags + SwfTag(0, {});
    QByteArray swf("FWS", 3);
    swf.append(static_cast<char>(version));
    const quint32 length = static_cast<quint32>(8 + body.size());
    swf.append(reinterpret_cast<const char*>(&length), 4);
    return swf + body;
}

// A minimal uncompressed Flash movie: a stage of width x height pixels in one background colour.
inline QByteArray SolidColourSwf(const SwfColour& colour, int width = 200, int height = 200) {
    QByteArray rgb;
    rgb.append(static_cast<char>(colour.red));
    rgb.append(static_cast<char>(colour.green));
    rgb.append(static_cast<char>(colour.blue));
    return SwfMovie(SwfTag(9, rgb) + SwfTag(1, {}), width, height, 10);  // background, frame
}

// The definition of shape id: a rectangle of one colour over a stage of width x height pixels.
inline QByteArray ShapeDefinition(int id, const SwfColour& colour, int width, int height) {
    const int w = width * 20;
    const int h = height * 20;
    QByteArray shape = Le16(id) + SwfRect(width, height);
    shape += QByteArray("\x01\x00", 2) + static_cast<char>(colour.red) +
             static_cast<char>(colour.green) + static_cast<char>(colour.blue);
    shape += '\0';  // no line styles
    SwfBits records;
    records.Put(1, 4);  // fill bits
    records.Put(0, 4);  // line bits
    records.Put(0, 1);  // a style change: move to 0,0 and fill with style 1
    records.Put(0b00101, 5);
    records.Put(1, 5);
    records.PutSigned(0, 1);
    records.PutSigned(0, 1);
    records.Put(1, 1);
    const int bits = 17;  // signed, enough for a stage of 3,276 pixels
    auto edge = [&](bool vertical, int delta) {
        records.Put(1, 1);  // an edge
        records.Put(1, 1);  // straight
        records.Put(bits - 2, 4);
        records.Put(0, 1);  // horizontal or vertical
        records.Put(vertical ? 1 : 0, 1);
        records.PutSigned(delta, bits);
    };
    edge(false, w);
    edge(true, h);
    edge(false, -w);
    edge(true, -h);
    records.Put(0, 6);  // the end
    return SwfTag(2, shape + records.Bytes());
}

// Places character id at depth.
inline QByteArray PlaceCharacter(int id, int depth) {
    return SwfTag(26, QByteArray("\x02", 1) + Le16(depth) + Le16(id));
}

// A movie whose stage is covered by a shape of one colour (the background of a movie loaded into
// a level does not show).
inline QByteArray ShapeSwf(const SwfColour& colour, int width = 200, int height = 200) {
    return SwfMovie(
        ShapeDefinition(1, colour, width, height) + PlaceCharacter(1, 1) + SwfTag(1, {}), width,
        height);
}

// A movie of one colour that turns to another when the key of the character key is pressed
// while it has the keyboard: a button's key-press action goes to its second frame.
inline QByteArray KeyPressSwf(const SwfColour& before, const SwfColour& after, char key) {
    QByteArray button = Le16(2) + '\0' + Le16(10);           // id, no menu, actions at 10
    button += QByteArray("\x09", 1) + Le16(1) + Le16(1);     // shape 1 for up and hit, depth 1
    button += QByteArray("\0\0\0", 3);                       // no matrix, no colours, the end
    button += Le16(0) + '\0' + static_cast<char>(key << 1);  // the last condition: the key
    button += QByteArray("\x81", 1) + Le16(2) + Le16(1);     // GotoFrame 2
    button += QByteArray("\x07\0", 2);                       // Stop
    const QByteArray first = ShapeDefinition(1, before, 200, 200) + PlaceCharacter(1, 1) +
                             SwfTag(34, button) + PlaceCharacter(2, 2) +
                             SwfTag(12, QByteArray("\x07\0", 2)) + SwfTag(1, {});
    const QByteArray second =
        ShapeDefinition(3, after, 200, 200) + PlaceCharacter(3, 3) + SwfTag(1, {});
    return SwfMovie(first + second, 200, 200, 6, 2);
}

// A movie that stops at its first frame, loads movie into _level1 and the variables of vars
// into _level0, as loadMovieNum and loadVariablesNum do.
inline QByteArray LoaderSwf(const QByteArray& movie, const QByteArray& vars) {
    auto action = [](int code, const QByteArray& data) {
        return QByteArray(1, static_cast<char>(code)) + Le16(static_cast<int>(data.size())) + data;
    };
    auto push = [&](const QByteArray& text) { return action(0x96, '\0' + text + '\0'); };
    QByteArray actions = action(0x83, movie + '\0' + "_level1" + '\0');             // GetURL
    actions += push(vars) + push("_level0") + action(0x9A, QByteArray(1, '\x01'));  // GetURL2
    actions += '\x07';                                                              // Stop
    actions += '\0';
    return SwfMovie(QByteArray("\x43\x02\xFF\xFF\xFF", 5) + SwfTag(12, actions) + SwfTag(1, {}));
}

// A movie that loads into its level 1 the movie its variable name names, as loadMovieNum(name,
// 1) does: what its page gave it (FlashVars, its address's query) decides what it loads.
inline QByteArray VariableLoaderSwf(const QByteArray& name) {
    auto action = [](int code, const QByteArray& data) {
        return QByteArray(1, static_cast<char>(code)) + Le16(static_cast<int>(data.size())) + data;
    };
    auto push = [&](const QByteArray& text) { return action(0x96, '\0' + text + '\0'); };
    QByteArray actions = push(name) + '\x1C';                        // GetVariable
    actions += push("_level1") + action(0x9A, QByteArray(1, '\0'));  // GetURL2
    actions += '\x07';                                               // Stop
    actions += '\0';
    return SwfMovie(SwfTag(12, actions) + SwfTag(1, {}));
}

// AS1/AS2 byte code: pushes of texts, whole numbers, truth values and null, and single-byte
// actions.
struct SwfActions {
    QByteArray bytes;
    SwfActions& Push(
        std::initializer_list<std::variant<QByteArray, int, bool, std::nullptr_t>> values) {
        QByteArray data;
        for (const auto& value : values) {
            if (const auto* text = std::get_if<QByteArray>(&value)) {
                data += '\0' + *text + '\0';
            } else if (const auto* truth = std::get_if<bool>(&value)) {
                data += QByteArray("\x05", 1) + static_cast<char>(*truth ? 1 : 0);
            } else if (const auto* number = std::get_if<int>(&value)) {
                data += '\x07';
                for (int i = 0; i < 4; ++i) {
                    data += static_cast<char>((*number >> (8 * i)) & 0xff);
                }
            } else {
                data += '\x02';
            }
        }
        bytes += '\x96' + Le16(static_cast<int>(data.size())) + data;
        return *this;
    }
    SwfActions& Do(char action) {
        bytes += action;
        return *this;
    }
    // Pushes a function of one parameter whose body is body's actions.
    SwfActions& Function(const QByteArray& parameter, const SwfActions& body) {
        const QByteArray head = QByteArray(1, '\0') + Le16(1) + parameter + '\0' +
                                Le16(static_cast<int>(body.bytes.size()));
        bytes += '\x9B' + Le16(static_cast<int>(head.size())) + head + body.bytes;
        return *this;
    }
    // Pushes flash.external.ExternalInterface.
    SwfActions& ExternalInterface() {
        Push({QByteArray("flash")}).Do('\x1C').Push({QByteArray("external")}).Do('\x4E');
        return Push({QByteArray("ExternalInterface")}).Do('\x4E');
    }
    // A movie of one frame that runs the actions, then stops.
    QByteArray Movie(int version = 6) const {
        return SwfMovie(SwfTag(12, bytes + '\x07' + '\0') + SwfTag(1, {}), 200, 200, version);
    }
};
constexpr char kNewObject = '\x40', kSetVariable = '\x1D', kGetVariable = '\x1C',
               kCallMethod = '\x52', kPop = '\x17';

// A movie that streams the sound at address: s = new Sound(); s.loadSound(address, true).
inline QByteArray SoundSwf(const QByteArray& address) {
    SwfActions a;
    a.Push({QByteArray("s"), 0, QByteArray("Sound")}).Do(kNewObject).Do(kSetVariable);
    a.Push({true, address, 2, QByteArray("s")}).Do(kGetVariable);
    a.Push({QByteArray("loadSound")}).Do(kCallMethod).Do(kPop);
    return a.Movie();
}

// A movie that plays the video at address: nc = new NetConnection(); nc.connect(null);
// ns = new NetStream(nc); ns.play(address).
inline QByteArray VideoSwf(const QByteArray& address) {
    SwfActions a;
    a.Push({QByteArray("nc"), 0, QByteArray("NetConnection")}).Do(kNewObject).Do(kSetVariable);
    a.Push({nullptr, 1, QByteArray("nc")}).Do(kGetVariable);
    a.Push({QByteArray("connect")}).Do(kCallMethod).Do(kPop);
    a.Push({QByteArray("ns"), QByteArray("nc")}).Do(kGetVariable);
    a.Push({1, QByteArray("NetStream")}).Do(kNewObject).Do(kSetVariable);
    a.Push({address, 1, QByteArray("ns")}).Do(kGetVariable);
    a.Push({QByteArray("play")}).Do(kCallMethod).Do(kPop);
    return a.Movie();
}

// A movie that talks to its page: it adds the method "echo" (echo(x) answers x + " from the
// movie"), then calls the page's told(add(2, 3)), with what the page's add returns.
inline QByteArray TalkingSwf() {
    SwfActions echo;
    echo.Push({QByteArray("x")}).Do(kGetVariable).Push({QByteArray(" from the movie")});
    echo.Do('\x47').Do('\x3E');  // add, return
    SwfActions a;
    a.Function("x", echo).Push({nullptr, QByteArray("echo"), 3}).ExternalInterface();
    a.Push({QByteArray("addCallback")}).Do(kCallMethod).Do(kPop);
    a.Push({3, 2, QByteArray("add"), 3}).ExternalInterface();
    a.Push({QByteArray("call")}).Do(kCallMethod);
    a.Push({QByteArray("told"), 2}).ExternalInterface();
    a.Push({QByteArray("call")}).Do(kCallMethod).Do(kPop);
    return a.Movie(8);  // the first version with ExternalInterface
}

// The AS2 loader movie at folder + "loader.swf", with what it loads at run time: a child movie
// of one colour into its level 1 ("levels/child.swf") and its variables ("vars.txt").
template <typename Server>
void AddLoaderMovie(Server& site, const std::string& folder, const SwfColour& child,
                    const std::string& vars) {
    site.Add(folder + "loader.swf", LoaderSwf("levels/child.swf", "vars.txt").toStdString(),
             "application/x-shockwave-flash");
    site.Add(folder + "levels/child.swf", ShapeSwf(child).toStdString(),
             "application/x-shockwave-flash");
    site.Add(folder + "vars.txt", vars, "text/plain");
}
