#pragma once

#include <poll.h>

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A request as the service read it.
struct THttpRequest {
    std::string method;
    std::string target;  // as sent: the path and query, percent-encoding kept
    std::string path;    // the target's path, percent-decoded
    std::vector<std::pair<std::string, std::string>> headers;
    // A header's value (its name's letter case ignored); empty when absent.
    std::string Header(const std::string& name) const;
};

// An answer: a short body, or a file sent from disk in pieces.
struct THttpResponse {
    int status = 404;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    QString file;
    std::vector<std::pair<std::string, std::string>> headers;
    void SetHeader(const std::string& name, const std::string& value) {
        headers.emplace_back(name, value);
    }
};

// Parses a request head ending in an empty line; false when malformed.
bool ParseRequestHead(const std::string& head, THttpRequest& request);

// The HTTP side of the program's player service: servers on 127.0.0.1 at ports of the system's
// choice, without a thread of their own. The owner's loop waits for Fds() and hands the events
// to Serve(). Only this process may connect (the browser engine's network runs in it): any other
// local process is disconnected at once, so none can hold connections or starve it. Heads are
// limited in size and time; an answer may be given at once or later (a fetch under way holds no
// thread); connections are kept alive between requests.
class TServiceServer {
  public:
    struct Limits {
        int connections = 512;  // open at once
        int headBytes = 16 * 1024;
        int headLines = 100;
        int headMs = 5000;    // from the connection (or the last answer) to a whole request head
        int writeMs = 30000;  // for each piece of an answer to be taken
    };
    using Connection = quint64;
    // Told of each request, with the port it came to; the answer follows through Answer().
    using Handler = std::function<void(Connection, int port, const THttpRequest&)>;
    // Told of a connection that went away before it was answered.
    using Gone = std::function<void(Connection)>;

    TServiceServer(Limits limits, Handler handler, Gone gone);
    ~TServiceServer();
    TServiceServer(const TServiceServer&) = delete;
    TServiceServer& operator=(const TServiceServer&) = delete;

    // Listens on a new port; 0, with Error(), when none could be had.
    int Listen();
    // Stops listening on port and closes every connection that came to it (from a handler: once
    // it has returned).
    void Close(int port);
    // Answers a request told to the handler (nothing happens once its connection has gone).
    void Answer(Connection connection, THttpResponse response);
    const QString& Error() const { return error_; }
    size_t OpenConnections() const { return connections_.size(); }

    // What to wait for, appended to fds; how long at most (-1: no limit).
    void Fds(std::vector<pollfd>& fds) const;
    int WaitMs() const;
    // Serves what fds (as filled by Fds from first on, then polled) says is ready, and ends what
    // is past its deadline.
    void Serve(const std::vector<pollfd>& fds, size_t first);

    // Whether the peer of an accepted TCP connection is a socket of this process.
    static bool PeerIsThisProcess(int fd);

  private:
    struct Link;
    void Accept(int listenFd, int port);
    void Read(Link& link);
    void Write(Link& link);
    void Refuse(Link& link, int status);
    void Drop(Connection connection);
    void Dispatch(Link& link);
    void Progress(Link& link);

    const Limits limits_;
    const Handler handler_;
    const Gone gone_;
    QString error_;
    std::map<int, int> listeners_;  // port -> listening descriptor
    std::map<Connection, Link> connections_;
    Connection next_ = 1;
    bool inHandler_ = false;
    std::vector<int> closing_;  // ports closed by a handler, closed once it has returned
};
