// Downloads 1 GiB from a loopback server twice, once with curl and once through the browser's
// own `download`, and prints both throughputs, their ratio and how much the process's peak
// memory grew during the browser's download (the body must stream, never sit in memory).
//
// Usage: download_bench [size in MiB, default 1024]

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "content/downloads.h"
#include "platform/xdg_documents.h"
#include "support/counting_random_source.h"
#include "support/manual_clock.h"
#include "support/memory_preference_store.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Serves every request with `size` bytes made up as they are sent, on a thread of its own so
// that it does not share the main loop with the client being measured.
class GeneratingServer {
  public:
    explicit GeneratingServer(std::size_t size) : _size(size) {
        _listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(_listener, 4) != 0 ||
            getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on loopback");
        }
        _port = ntohs(address.sin_port);
        // The thread starts last, so serve() sees a listening socket.
        _thread = std::thread([this] { serve(); });
    }
    // Setting _stopping alone would not wake a thread blocked in accept; the shutdown makes that
    // accept fail, serve() returns, and join can finish.
    ~GeneratingServer() {
        _stopping = true;
        shutdown(_listener, SHUT_RDWR);
        close(_listener);
        _thread.join();
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(_port) + "/generated.bin";
    }

  private:
    // Takes one client at a time and reads until the blank line that ends the headers, or until
    // recv fails. It ignores what was asked, answers 200 with Content-Length set to _size and
    // Connection: close, then sends the 1 MiB piece over and over. For 1024 MiB that is 1024 full
    // pieces; for 1.5 MiB, a full piece then half of one. MSG_NOSIGNAL turns a client's hang-up
    // into a failed send instead of a SIGPIPE that would end the process.
    void serve() {
        std::string piece(1 << 20, 'q');
        while (!_stopping) {
            int client = accept(_listener, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            char request[8192];
            std::string head;
            while (head.find("\r\n\r\n") == std::string::npos) {
                auto got = recv(client, request, sizeof request, 0);
                if (got <= 0) {
                    break;
                }
                head.append(request, static_cast<std::size_t>(got));
            }
            std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                "Content-Length: " +
                std::to_string(_size) + "\r\nConnection: close\r\n\r\n";
            bool open = send(client, answer.data(), answer.size(), MSG_NOSIGNAL) > 0;
            // After a partial send, sent advances by only what was written and the next send
            // starts again at the piece's start; every byte is 'q', so the body stays the same.
            // The first failed send ends the loop.
            for (std::size_t sent = 0; open && sent < _size;) {
                auto piece_size = std::min(piece.size(), _size - sent);
                auto wrote = send(client, piece.data(), piece_size, MSG_NOSIGNAL);
                open = wrote > 0;
                sent += open ? static_cast<std::size_t>(wrote) : 0;
            }
            close(client);
        }
    }

    std::size_t _size;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping = false;
    std::thread _thread;
};

// Returns the number after the field's name, in kB. For "VmRSS:   20480 kB", atol skips the spaces
// and stops at the next one, giving 20480. A missing field gives 0.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::atol(line.c_str() + std::string(field).size());
        }
    }
    return 0;
}

// On Linux, writing 5 resets the process's peak resident size (VmHWM) to its current size, so the
// later reading covers only what follows.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double seconds(Clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

int run(std::size_t mebibytes) {
    // Shifting by 20 turns MiB into bytes: 1024 becomes 1,073,741,824.
    const std::size_t size = mebibytes << 20;
    GeneratingServer server(size);
    test::TempDir folder;

    auto curlFile = folder.path() / "curl.bin";
    std::string command = "curl -s -o '" + curlFile.string() + "' '" + server.url() + "'";
    auto curlStart = Clock::now();
    // curl's time includes starting the process, and the file's size must match before its time
    // counts.
    if (std::system(command.c_str()) != 0 || fs::file_size(curlFile) != size) {
        std::fprintf(stderr, "curl failed\n");
        return 1;
    }
    double curlSeconds = seconds(Clock::now() - curlStart);
    fs::remove(curlFile);

    test::MemoryPreferenceStore preferences;
    test::MemorySecureStore secureStore;
    test::ManualClock clock;
    test::CountingRandomSource random;
    BrowserHomeState state{HomeServices{preferences, secureStore, clock, random}};
    XdgDocuments documents{folder.path() / "Documents"};
    // Any dialog the download opens gets no answer.
    struct : Dialogs {
        Task<std::optional<DialogAnswer>> ask(DialogRequest) override { co_return std::nullopt; }
    } dialogs;
    // The last notice is kept for the failure message below.
    struct : Notices {
        void notice(std::string text) override { last = std::move(text); }
        std::string last;
    } notices;
    MethodMessenger messenger;
    DownloadHandoff handoff{messenger};
    Downloads downloads{state,   documents, dialogs,
                        notices, handoff,   PartFileRecord(folder.path() / "profile")};

    // Growth is VmHWM after the download minus this VmRSS, both in KiB.
    long baseline = statusKiB("VmRSS:");
    resetPeakMemory();
    auto ownStart = Clock::now();
    test::runTask(downloads.download(server.url()), std::chrono::minutes(10));
    double ownSeconds = seconds(Clock::now() - ownStart);
    long peak = statusKiB("VmHWM:");
    // The saved file must sit in Documents under the URL's file name, at the full size.
    auto saved = folder.path() / "Documents" / "generated.bin";
    if (!fs::exists(saved) || fs::file_size(saved) != size) {
        std::fprintf(stderr, "download failed: %s\n", notices.last.c_str());
        return 1;
    }

    double mib = static_cast<double>(mebibytes);
    std::printf("size                  %zu MiB\n", mebibytes);
    std::printf("curl                  %.1f MiB/s (%.2f s)\n", mib / curlSeconds, curlSeconds);
    std::printf("download              %.1f MiB/s (%.2f s)\n", mib / ownSeconds, ownSeconds);
    // Dividing curl's seconds by the download's gives the throughput ratio: with curl at 2 s and
    // the download at 2.5 s, it is 0.80.
    std::printf("throughput ratio      %.2f (download / curl; aim >= 0.8)\n",
                curlSeconds / ownSeconds);
    std::printf("peak memory growth    %.1f MiB (aim < 32)\n", (peak - baseline) / 1024.0);
    return 0;
}

}  // namespace
}  // namespace quillfern

int main(int argc, char** argv) {
    // An argument that is not a number reads as 0.
    std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    return quillfern::run(mebibytes);
}
