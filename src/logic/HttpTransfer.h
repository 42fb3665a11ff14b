#pragma once

#include <QString>
#include <memory>

#include "logic/HttpClient.h"

// One GET with its redirects on one libcurl easy handle, hop by hop, so that every answer is
// seen and only http and https are ever asked for. Whoever drives it adds the handle to a multi
// handle for each hop: THttpClient waits for it on its thread, the transfer pool runs it beside
// others. The request and the sink must outlive it.
class THopTransfer {
  public:
    // Sets easy up for request (the handle is reset first).
    THopTransfer(void* easy, const TFetchRequest& request, THttpSink& sink);
    ~THopTransfer();
    THopTransfer(const THopTransfer&) = delete;
    THopTransfer& operator=(const THopTransfer&) = delete;

    // Points the handle at the next hop's address; false when that address may not be asked
    // for (the transfer has ended then).
    bool Begin();
    // The hop's handle has been taken out of its multi handle with code (libcurl's result);
    // true when a redirect is to be followed: Begin again.
    bool Next(int code, bool cancelled);
    // How the transfer ended.
    TTransferEnd End(bool cancelled) const;

  private:
    struct Answer;
    void* const easy_;
    const TFetchRequest& request_;
    THttpSink& sink_;
    std::unique_ptr<Answer> answer_;
    QString url_;
    int hop_ = 0;
    int code_ = 0;
    QString connectedIp_;
    bool connected_ = false;
};

// Makes libcurl ready for use by several threads, once.
void InitCurl();
