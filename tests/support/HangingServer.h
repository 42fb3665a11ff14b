/*
 * A loopback TCP server that accepts connections on its own thread and either never writes to them
 * (Hang) or sends an HTTP head promising a large body and then one byte about every fourth poll
 * round (Trickle). The constructor binds, listens and starts the thread; Serve polls the listening
 * socket and every held socket, closes those whose peer closed, and publishes counts through
 * atomics that Open and Accepted read from the test's thread. The destructor sets stop_ and joins
 * before closing the listening socket.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// A server that takes every connection and never answers, as a host that hangs: it reads what
// comes and keeps each connection until its other end closes it. It tells how many are open.
// A trickling one answers each with the head of a long body, then a byte every 200 ms.
class HangingServer {
  public:
    enum class Way { Hang, Trickle };
    explicit HangingServer(const std::string& host = "127.0.0.1", int port = 0, Way way = Way::Hang)
        : way_(way) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        address.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t length = sizeof address;
        // With port 0 the system picks the port, and getsockname reads it back; if bind, listen or
        // getsockname fails, port_ stays 0.
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(listen_, 256) == 0 &&
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        host_ = host;
        thread_ = std::thread([this] { Serve(); });
    }
    ~HangingServer() {
        // Serve checks stop_ once per round, so join returns within about one 50 ms poll timeout.
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://" + host_ + ":" + std::to_string(port_) + path;
    }
    int Open() const { return open_; }
    int Accepted() const { return accepted_; }

  private:
    void Serve() {
        std::vector<int> open;
        while (!stop_) {
            // Index 0 is always the listening socket; held sockets start at index 1, which both
            // loops below rely on.
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (const int fd : open) {
                fds.push_back({fd, POLLIN, 0});
            }
            ::poll(fds.data(), fds.size(), 50);
            std::vector<int> still;
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    // A new socket goes straight into still, so it is first polled, trickled to
                    // and read in the next round.
                    still.push_back(fd);
                    ++accepted_;
                    if (way_ == Way::Trickle) {
                        const std::string head =
                            "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n"
                            "Content-Type: application/x-shockwave-flash\r\n\r\nFWS";
                        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    }
                }
            }
            // With MSG_DONTWAIT, a full send buffer drops the byte instead of blocking the loop.
            if (way_ == Way::Trickle && sinceTrickle_++ % 4 == 0) {
                for (size_t i = 1; i < fds.size(); ++i) {
                    ::send(fds[i].fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                char buffer[4096];
                // A recv of 0 (the peer closed) or an error closes the socket; data that is read
                // is discarded and the socket is kept.
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
                    ::recv(fds[i].fd, buffer, sizeof buffer, 0) <= 0) {
                    ::close(fds[i].fd);
                    continue;
                }
                still.push_back(fds[i].fd);
            }
            open.swap(still);
            // open_ is set only here, once per round, so Open can lag by up to one round.
            open_ = static_cast<int>(open.size());
        }
        for (const int fd : open) {
            ::close(fd);
        }
    }

    const Way way_;
    unsigned sinceTrickle_ = 0;
    int listen_ = -1;
    int port_ = 0;
    std::string host_;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};
