/*
 * Runs small HTTP/1.1 servers on loopback ports inside the owner's poll loop. Fds and WaitMs say
 * what to wait for; Serve then reads request heads, hands each parsed request to the handler and
 * sends what Answer gives back. Each connection is a Link that cycles Reading, Waiting, Writing
 * and back to Reading, so requests sent ahead are taken one at a time. Fds and Serve walk
 * listeners_ and connections_ in the same map order, which is how Serve matches poll results to
 * them. While the handler runs, inHandler_ hands port closes and the sending of answers to the
 * loop that called it, which still holds a reference to the connection.
 */
#include "logic/ServiceServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Outcome.h"

namespace {
constexpr size_t kReadPiece = 4096;

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Lowercases byte by byte, so header names compare without regard to case; the cast to unsigned
// char keeps bytes above 127 out of tolower's undefined negative range.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The address and port of a socket address, comparable whatever the structure's padding.
bool SameEndpoint(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family) {
        return false;
    }
    if (a.ss_family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port &&
               std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    // Any other family never matches, so a socket that is not IPv4 or IPv6 is never taken for an
    // endpoint.
    return false;
}
}  // namespace

// Linear search that returns the first header whose name matches, so with duplicates the earliest
// wins; an absent header and an empty one both give an empty string.
std::string THttpRequest::Header(const std::string& name) const {
    const std::string wanted = Lower(name);
    for (const auto& [key, value] : headers) {
        if (Lower(key) == wanted) {
            return value;
        }
    }
    return std::string();
}

bool ParseRequestHead(const std::string& head, THttpRequest& request) {
    // The request line ends at the first CRLF; at then marks where each header line's preceding
    // CRLF starts.
    size_t at = head.find("\r\n");
    const std::string line = head.substr(0, at);
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    // The target lies between the first and the last space, and the last word must begin with
    // HTTP/: "GET /a%20b?x=1 HTTP/1.1" gives method GET and target /a%20b?x=1, while a line with a
    // single space fails.
    if (first == std::string::npos || last == first || line.compare(last + 1, 5, "HTTP/") != 0) {
        return false;
    }
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, last - first - 1);
    if (request.target.empty() || request.target[0] != '/') {
        return false;
    }
    const std::string path = request.target.substr(0, request.target.find('?'));
    // The query is cut off before decoding, so an encoded ? stays in the path: /a%20b?x=1 gives
    // the path "/a b".
    request.path = QUrl::fromPercentEncoding(QByteArray::fromStdString(path)).toStdString();
    // Each pass reads from just after one CRLF to the next; the caller passes the head through the
    // last header's CRLF, so the loop stops when that CRLF ends the string.
    while (at != std::string::npos && at + 2 < head.size()) {
        const size_t end = head.find("\r\n", at + 2);
        const std::string header = head.substr(at + 2, end - at - 2);
        const size_t colon = header.find(':');
        // Lines without a colon are skipped rather than failing the request; spaces and tabs are
        // stripped before a value but kept after it.
        if (!header.empty() && colon != std::string::npos) {
            const size_t value = header.find_first_not_of(" \t", colon + 1);
            request.headers.emplace_back(header.substr(0, colon), value == std::string::npos
                                                                      ? std::string()
                                                                      : header.substr(value));
        }
        at = end;
    }
    return true;
}

// One connection: its request head arriving, its answer awaited, or its answer being sent.
struct TServiceServer::Link {
    // Reading gathers a head; Waiting means the handler has the request and Answer has not come;
    // Writing sends out and then the file.
    enum class State { Reading, Waiting, Writing };
    Connection id = 0;
    int fd = -1;
    int port = 0;
    State state = State::Reading;
    std::string in;       // what came and is not yet read as a request
    QElapsedTimer since;  // the state's start, or the answer's last progress
    // Whether any answer has completed here; a head timeout sends a 408 only to a link that has
    // none yet or holds partial data.
    bool answeredOnce = false;
    bool gone = false;      // to be closed: the other end went, or it was refused
    bool keepAlive = true;  // after this answer
    std::string out;        // the answer's head and short body
    size_t outAt = 0;
    int fileFd = -1;  // the answer's body from a file
    off_t fileAt = 0;
    off_t fileEnd = 0;
};

TServiceServer::TServiceServer(Limits limits, Handler handler, Gone gone)
    : limits_(limits), handler_(std::move(handler)), gone_(std::move(gone)) {}

// Closes every descriptor without telling gone_ about connections still Waiting.
TServiceServer::~TServiceServer() {
    for (auto& [id, link] : connections_) {
        if (link.fileFd >= 0) {
            ::close(link.fileFd);
        }
        ::close(link.fd);
    }
    for (const auto& [port, fd] : listeners_) {
        ::close(fd);
    }
}

int TServiceServer::Listen() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The zeroed address has port 0, so the system picks a free port, which getsockname then
    // reports; only loopback is bound.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Any of the four steps failing returns 0, which the system never hands out as a port,
        // with the reason in error_.
        error_ = "the program's loopback server cannot start: " + ErrnoText(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return 0;
    }
    const int port = ntohs(address.sin_port);
    listeners_[port] = fd;
    return port;
}

void TServiceServer::Close(int port) {
    // Deferred while a handler runs, since erasing connections then would free the Link that
    // Dispatch and Progress still use; Serve replays closing_ after its connection loop.
    if (inHandler_) {
        closing_.push_back(port);
        return;
    }
    const auto it = listeners_.find(port);
    if (it == listeners_.end()) {
        return;
    }
    ::close(it->second);
    listeners_.erase(it);
    // Ids are gathered first because Drop erases from connections_, which is being walked.
    std::vector<Connection> closing;
    for (const auto& [id, link] : connections_) {
        if (link.port == port) {
            closing.push_back(id);
        }
    }
    for (const Connection id : closing) {
        Drop(id);
    }
}

// One entry per listener, then one per connection, in map order; Serve relies on that order. Only
// a Writing link waits for POLLOUT; the others wait for POLLIN, so a Waiting link still notices
// data or a hang-up.
void TServiceServer::Fds(std::vector<pollfd>& fds) const {
    for (const auto& [port, fd] : listeners_) {
        fds.push_back({fd, POLLIN, 0});
    }
    for (const auto& [id, link] : connections_) {
        fds.push_back({link.fd,
                       static_cast<short>(link.state == Link::State::Writing ? POLLOUT : POLLIN),
                       0});
    }
}

int TServiceServer::WaitMs() const {
    int wait = -1;
    // Smallest time left to any deadline; Waiting links have none, and -1 means none at all. With
    // headMs 5000 and 4200 ms elapsed it gives 800; an overdue link gives 0.
    for (const auto& [id, link] : connections_) {
        int limit = -1;
        if (link.state == Link::State::Reading) {
            limit = limits_.headMs;
        } else if (link.state == Link::State::Writing) {
            limit = limits_.writeMs;
        }
        if (limit >= 0) {
            const int left = static_cast<int>(std::max<qint64>(0, limit - link.since.elapsed()));
            wait = wait < 0 ? left : std::min(wait, left);
        }
    }
    return wait;
}

bool TServiceServer::PeerIsThisProcess(int fd) {
    sockaddr_storage peer{};
    sockaddr_storage local{};
    socklen_t length = sizeof peer;
    // Either lookup failing counts as another process, so Accept closes the connection.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return false;
    }
    length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return false;
    }
    // The other end, if it is this process's, is one of its descriptors: bound where the
    // connection came from, connected to where it went.
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) {
        return false;
    }
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long other = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not plain numbers, such as . and .., the accepted socket itself and
        // the descriptor reading this directory.
        if (*end != '\0' || end == entry->d_name || other == fd || other == ::dirfd(dir)) {
            continue;
        }
        const int candidate = static_cast<int>(other);
        struct stat status {};
        if (::fstat(candidate, &status) != 0 || !S_ISSOCK(status.st_mode)) {
            continue;
        }
        sockaddr_storage bound{};
        length = sizeof bound;
        // The client end is bound to the address the accepted socket sees as its peer and
        // connected to its local address; both must match, port and address.
        if (::getsockname(candidate, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
            !SameEndpoint(bound, peer)) {
            continue;
        }
        sockaddr_storage connected{};
        length = sizeof connected;
        if (::getpeername(candidate, reinterpret_cast<sockaddr*>(&connected), &length) == 0 &&
            SameEndpoint(connected, local)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

void TServiceServer::Accept(int listenFd, int port) {
    for (;;) {
        // Accepts until none is waiting, so one ready round takes every pending connection.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;  // none waiting, or no descriptor left for now: the next round tries again
        }
        if (!PeerIsThisProcess(fd)) {
            ::close(fd);  // another program: nothing here is for it
            continue;
        }
        // Ids are never reused, so a late Answer for a dropped connection cannot reach a newer
        // one.
        const Connection id = next_++;
        Link& link = connections_[id];
        link.id = id;
        link.fd = fd;
        link.port = port;
        link.since.start();
        // The count already includes the new link: with the default of 512, the 513th open
        // connection gets a 503 and is closed at once.
        if (connections_.size() > static_cast<size_t>(limits_.connections)) {
            Refuse(link, 503);
            Drop(id);
        }
    }
}

// One non-blocking send with no retry, with MSG_NOSIGNAL so a closed peer gives an error rather
// than a signal; every caller closes the link afterwards.
void TServiceServer::Refuse(Link& link, int status) {
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(link.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void TServiceServer::Drop(Connection id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) {
        return;
    }
    // Read before erasing: only a request the handler holds unanswered is reported to gone_.
    const bool waiting = it->second.state == Link::State::Waiting;
    if (it->second.fileFd >= 0) {
        ::close(it->second.fileFd);
    }
    ::close(it->second.fd);
    connections_.erase(it);
    if (waiting && gone_) {
        gone_(id);
    }
}

void TServiceServer::Read(Link& link) {
    char buffer[kReadPiece];
    const ssize_t n = ::recv(link.fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    // 0 is an orderly close and other errors end the link too; Serve drops it after Progress.
    if (n <= 0) {
        link.gone = true;
        return;
    }
    link.in.append(buffer, static_cast<size_t>(n));
}

void TServiceServer::Dispatch(Link& link) {
    const size_t end = link.in.find("\r\n\r\n");
    // Without a blank line, headSize covers all the data gathered, so every line so far counts
    // toward headLines.
    const size_t headSize = std::min(end, link.in.size());
    const size_t lines =
        static_cast<size_t>(std::count(link.in.begin(), link.in.begin() + headSize, '\n'));
    // Too long only when the data passes headBytes and no head ends within it: with headBytes
    // 16384, 20000 bytes whose head ends at 104 pass, since the rest belongs to later requests.
    const bool tooLong =
        link.in.size() > static_cast<size_t>(limits_.headBytes) &&
        (end == std::string::npos || end + 4 > static_cast<size_t>(limits_.headBytes));
    if (tooLong || lines > static_cast<size_t>(limits_.headLines)) {
        Refuse(link, 431);
        link.gone = true;
        return;
    }
    if (end == std::string::npos) {
        return;
    }
    THttpRequest request;
    // The parser gets the head through the last header's CRLF; the whole head, blank line
    // included, leaves in, and any following bytes are read as the next request.
    const bool parsed = ParseRequestHead(link.in.substr(0, end + 2), request);
    link.in.erase(0, end + 4);
    if (!parsed) {
        Refuse(link, 400);
        link.gone = true;
        return;
    }
    // Only an explicit Connection: close, in any letter case, ends the connection after this
    // answer.
    link.keepAlive = Lower(request.Header("Connection")) != "close";
    link.state = Link::State::Waiting;
    link.since.start();
    // What the handler answers at once is sent by the caller's loop; ports it closes meanwhile
    // close once the loop is done with the connection.
    inHandler_ = true;
    handler_(link.id, link.port, request);
    inHandler_ = false;
}

void TServiceServer::Progress(Link& link) {
    // Requests sent ahead are taken one after another, each once the one before is answered.
    for (;;) {
        if (link.gone) {
            return;
        }
        // A finished write puts the link back in Reading, and the loop goes on to a request
        // already buffered.
        if (link.state == Link::State::Writing) {
            Write(link);
            if (link.state == Link::State::Writing) {
                return;
            }
            continue;
        }
        if (link.state == Link::State::Waiting) {
            // Data keeps being read while an answer is awaited; more than headBytes of it ends the
            // connection.
            if (link.in.size() > static_cast<size_t>(limits_.headBytes)) {
                link.gone = true;  // more sent ahead than any request needs
            }
            return;
        }
        const size_t before = link.in.size();
        Dispatch(link);
        // If Dispatch consumed nothing and the link is still Reading, the head is partial;
        // otherwise the loop runs again.
        if (link.state == Link::State::Reading && link.in.size() == before) {
            return;  // no whole head yet
        }
    }
}

void TServiceServer::Answer(Connection id, THttpResponse response) {
    const auto it = connections_.find(id);
    // Answers for dropped connections, or for links not awaiting one, are ignored.
    if (it == connections_.end() || it->second.state != Link::State::Waiting) {
        return;
    }
    Link& link = it->second;
    qint64 length = static_cast<qint64>(response.body.size());
    // A file replaces any body string and its length comes from fstat; a file that cannot be
    // opened or is not regular turns the answer into an empty 404.
    if (!response.file.isEmpty()) {
        link.fileFd = ::open(response.file.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (link.fileFd < 0 || ::fstat(link.fileFd, &status) != 0 || !S_ISREG(status.st_mode)) {
            if (link.fileFd >= 0) {
                ::close(link.fileFd);
            }
            link.fileFd = -1;
            response.status = 404;
            response.body.clear();
            length = 0;
        } else {
            link.fileAt = 0;
            link.fileEnd = status.st_size;
            length = status.st_size;
        }
    }
    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    const bool cacheSaid =
        std::any_of(response.headers.begin(), response.headers.end(),
                    [](const auto& h) { return Lower(h.first) == "cache-control"; });
    if (!cacheSaid) {
        head += "Cache-Control: no-store\r\n";  // nothing of a player's is kept unless it says so
    }
    head += link.keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    // A 204 carries neither Content-Type nor Content-Length.
    if (response.status != 204) {
        head += "Content-Type: " + response.contentType +
                "\r\nContent-Length: " + std::to_string(length) + "\r\n";
    }
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "\r\n";
    // For a file answer out holds only the head; Write then sends the file with sendfile.
    link.out = head + (response.file.isEmpty() ? response.body : std::string());
    link.outAt = 0;
    link.state = Link::State::Writing;
    link.since.start();
    // Inside the handler, the Progress loop that called Dispatch sends the answer; outside,
    // sending starts now, and a link that fails or closes is dropped here.
    if (!inHandler_) {
        Progress(link);
        if (link.gone) {
            Drop(id);
        }
    }
}

void TServiceServer::Write(Link& link) {
    // since restarts on each piece sent, so writeMs bounds a stall, not the whole answer: a large
    // file may take minutes as long as pieces keep moving.
    while (link.outAt < link.out.size()) {
        const ssize_t n = ::send(link.fd, link.out.data() + link.outAt,
                                 link.out.size() - link.outAt, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return;
        }
        if (n <= 0) {
            link.gone = true;
            return;
        }
        link.outAt += static_cast<size_t>(n);
        link.since.start();
    }
    while (link.fileFd >= 0 && link.fileAt < link.fileEnd) {
        const ssize_t n = ::sendfile(link.fd, link.fileFd, &link.fileAt,
                                     static_cast<size_t>(link.fileEnd - link.fileAt));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return;
        }
        if (n <= 0) {
            // sendfile returning 0 before fileEnd means the file ended early or the peer closed,
            // so the link ends either way.
            link.gone = true;  // the file shrank, or the other end went
            return;
        }
        link.since.start();
    }
    // Whole: the next request may follow on the connection.
    if (link.fileFd >= 0) {
        ::close(link.fileFd);
        link.fileFd = -1;
    }
    link.out.clear();
    link.outAt = 0;
    link.answeredOnce = true;
    link.state = Link::State::Reading;
    // Restarting since means the head timeout now measures idle time before the next request.
    link.since.start();
    // Without keep-alive the link is marked gone once the answer is out; Progress then stops and
    // Serve drops it.
    link.gone = !link.keepAlive;
}

void TServiceServer::Serve(const std::vector<pollfd>& fds, size_t first) {
    // fds from first on must be exactly what Fds appended, with listeners_ and connections_
    // unchanged since; the fd check skips an entry that does not line up.
    size_t at = first;
    std::vector<std::pair<int, int>> ready;  // listening descriptor, port
    for (const auto& [port, fd] : listeners_) {
        if (at < fds.size() && fds[at].fd == fd && (fds[at].revents & POLLIN)) {
            ready.emplace_back(fd, port);
        }
        ++at;
    }
    std::vector<Connection> ids;
    for (const auto& [id, link] : connections_) {
        if (at < fds.size() && fds[at].fd == link.fd && fds[at].revents != 0) {
            ids.push_back(id);
        }
        ++at;
    }
    for (const Connection id : ids) {
        const auto it = connections_.find(id);
        if (it == connections_.end()) {
            continue;
        }
        Link& link = it->second;
        // A Writing link only writes; its further requests stay in the socket until it reads
        // again.
        if (link.state != Link::State::Writing) {
            Read(link);
        }
        Progress(link);
        if (link.gone) {
            Drop(id);
        }
    }
    for (const int port : std::exchange(closing_, {})) {
        Close(port);
    }
    // Accepting after the connection loop keeps the new links, which have no poll entries, out of
    // it; a listener closed this round is skipped.
    for (const auto& [fd, port] : ready) {
        if (listeners_.count(port) > 0) {
            Accept(fd, port);
        }
    }
    // Deadlines: a head that does not come, an answer not taken.
    std::vector<Connection> late;
    for (auto& [id, link] : connections_) {
        if (link.state == Link::State::Reading && link.since.elapsed() >= limits_.headMs) {
            // A partial head, or a connection that never got an answer, gets a 408 before closing.
            if (!link.in.empty() || !link.answeredOnce) {
                Refuse(link, 408);
            }
            late.push_back(id);  // an idle kept-alive connection just closes
        } else if (link.state == Link::State::Writing && link.since.elapsed() >= limits_.writeMs) {
            late.push_back(id);
        }
    }
    for (const Connection id : late) {
        Drop(id);
    }
}
