/*
 * Finds the movies a loaded page names and collects them into a TFoundMovieList, each address
 * once. ScanLoadedPage walks the top document first and then its frames, depth first. In each
 * document it reads the OBJECT elements, then the EMBED sources, then the inline scripts, and
 * resolves every address against that document's base. With a deep scan, the list's source is
 * switched before the deep scan's finds and again before the addresses the page fetched, so each
 * movie keeps the source that was current when it was first added. Duplicates are caught by a set
 * of case-folded addresses kept beside the ordered vector.
 */
#include "logic/PageScan.h"

#include "logic/AddressResolution.h"
#include "logic/DeepScan.h"

namespace {
const char* const kFlashClassId = "d27cdb6e-ae6d-11cf-96b8-444553540000";
}  // namespace

// The cheap contains test rejects most strings before the query is split off. Example:
// "a/B.SWF?x=1" lowers to "a/b.swf?x=1", the "?" is at 7, and characters 3 to 6 are ".swf", so it
// names a movie; "a.swf.html" passes the contains test but fails the ending test.
bool NamesMovie(const QString& candidate) {
    const QString lower = LowerAscii(candidate);
    if (!lower.contains(".swf")) {
        return false;
    }
    const int q = lower.indexOf('?');
    const int end = q < 0 ? lower.size() : q;  // one past the address part
    // The end >= 4 test keeps mid from starting before the string, so a three-character address
    // part is refused rather than compared.
    return end >= 4 && lower.mid(end - 4, 4) == ".swf";
}

// Example: for "x/.swf", end is 6 and the last "/" before it is at 1, so nameStart is 2 and only
// the four characters of the extension remain: refused; "x/a.swf" leaves 5 and passes. With no "/"
// at all, lastIndexOf gives -1 and the name starts at 0.
bool NamesMovieFile(const QString& candidate) {
    if (!NamesMovie(candidate)) {
        return false;
    }
    const int q = candidate.indexOf('?');
    const int end = q < 0 ? candidate.size() : q;
    const int nameStart = candidate.lastIndexOf('/', end - 1) + 1;
    return end - nameStart > 4;
}

// A codebase naming the player's domain is enough on its own; otherwise the class id is compared
// trimmed, lower-cased and with or without its "clsid:" prefix, and the MIME type alone also
// suffices.
bool IsFlashObject(const TObjectElement& object) {
    if (object.codeBase.toLower().contains(kPlayerDomain)) {
        return true;
    }
    QString classId = object.classId.trimmed().toLower();
    if (classId.startsWith("clsid:")) {
        classId = classId.mid(6);
    }
    return classId == kFlashClassId ||
           object.type.trimmed().toLower() == "application/x-shockwave-flash";
}

// Rewrites the reach of the movies already listed, not only of those added later.
void TFoundMovieList::SetReach(TReach reach) {
    reach_ = reach;
    for (TFoundMovie& movie : movies_) {
        movie.reach = reach;
    }
}

// Stamps the list's current source and reach on the movie, so SetSource and SetReach must come
// before the Add calls they are meant to cover.
void TFoundMovieList::Add(const QString& address, const QString& document,
                          const TMovieParameters& parameters) {
    Add({address, source_, document, reach_, parameters});
}

// The first movie added under an address wins: a later duplicate's source, document and parameters
// are dropped, so "A.swf" and "a.swf" stay one entry.
void TFoundMovieList::Add(const TFoundMovie& movie) {
    const QString key = movie.address.toCaseFolded();
    if (!keys_.contains(key)) {
        keys_.insert(key);
        movies_.push_back(movie);
    }
}

bool TFoundMovieList::Contains(const QString& address) const {
    return keys_.contains(address.toCaseFolded());
}

QStringList TFoundMovieList::Addresses() const {
    QStringList out;
    out.reserve(static_cast<qsizetype>(movies_.size()));
    for (const TFoundMovie& movie : movies_) {
        out << movie.address;
    }
    return out;
}

void AddFoundMovie(const QString& address, const QString& page, TFoundMovieList& found) {
    found.Add(address, page);
}

void ScanObjectElements(const QString& page, const std::vector<TObjectElement>& objects,
                        TFoundMovieList& found) {
    for (const TObjectElement& object : objects) {
        // Another kind of object, or a player without a movie, names nothing to fetch.
        if (IsFlashObject(object) && !EncodeSpaces(object.movie).isEmpty()) {
            found.Add(ResolveMovieAddress(page, object.movie), page, object.parameters);
        }
    }
}

// Sources and parameters are matched by index; an embed beyond the end of parameters gets none.
// The ".swf" test here is a plain substring match anywhere, in any case, so it is looser than
// NamesMovie.
void ScanEmbedElements(const QString& page, const QStringList& sources,
                       const std::vector<TMovieParameters>& parameters, TFoundMovieList& found) {
    const TMovieAddressResolver resolver(page);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString& src = sources[i];
        if (src.contains(QLatin1String(".swf"), Qt::CaseInsensitive)) {
            const size_t at = static_cast<size_t>(i);
            found.Add(resolver.Resolve(src), page,
                      at < parameters.size() ? parameters[at] : TMovieParameters());
        }
    }
}

// Quotes pair strictly by position, so the text between the 2nd and 3rd quote is never read.
// Example: `load("m.swf"); t="a'b.swf"` has four quotes; "m.swf" is kept and "a'b.swf" is skipped
// for its apostrophe; with three quotes nothing at all is returned.
QStringList ScriptMovieCandidates(const QString& script) {
    // Positions of every double quote; however many there are, the whole script is scanned.
    std::vector<int> quotes;
    for (int i = 0; i < script.size(); ++i) {
        if (script[i] == '"') {
            quotes.push_back(i);
        }
    }
    QStringList movies;
    if (quotes.empty() || quotes.size() % 2 != 0) {
        return movies;
    }
    for (size_t k = 0; k + 1 < quotes.size(); k += 2) {
        QString candidate = EncodeSpaces(script.mid(quotes[k] + 1, quotes[k + 1] - quotes[k] - 1));
        if (candidate.contains('\'') || candidate.size() < 4) {
            continue;
        }
        if (NamesMovie(candidate)) {
            movies << candidate;
        }
    }
    return movies;
}

void ScanScriptElements(const QString& page, const QStringList& scripts, TFoundMovieList& found) {
    for (const QString& script : scripts) {
        for (const QString& movie : ScriptMovieCandidates(script)) {
            AddFoundMovie(ResolveMovieAddress(page, movie), page, found);
        }
    }
}

// Because objects come before embeds and scripts, an OBJECT's parameters win over an EMBED or
// script naming the same address in the same document.
void ScanDocument(const TDocumentSnapshot& document, TFoundMovieList& found) {
    // Movies resolve against the document's base, as the engine fetches them.
    ScanObjectElements(document.Base(), document.objects, found);
    ScanEmbedElements(document.Base(), document.embeds, document.embedParameters, found);
    ScanScriptElements(document.Base(), document.scripts, found);
}

void ScanFrames(const TDocumentSnapshot& document, TFoundMovieList& found) {
    for (const TDocumentSnapshot& frame : document.frames) {
        ScanDocument(frame, found);
        ScanFrames(frame, found);
    }
}

void ScanPage(const TDocumentSnapshot& document, TFoundMovieList& found) {
    ScanDocument(document, found);
    if (!document.frames.empty()) {
        ScanFrames(document, found);
    }
}

// Network addresses are added as given, without resolution, and credited to the document's url
// rather than its base.
TFoundMovieList ScanLoadedPage(const TDocumentSnapshot& document, bool deep,
                               const QStringList& network, const ScriptTexts& scripts) {
    TFoundMovieList found;
    ScanPage(document, found);
    if (deep) {
        found.SetSource(TMovieSource::DeepScan);
        ScanPageDeep(document, found, scripts);
        found.SetSource(TMovieSource::Network);
        for (const QString& url : network) {
            found.Add(url, document.url);
        }
    }
    return found;
}
