// Helpers of the network tests: local server processes (on 127.0.0.1, port 0, the port read
// back from their first output line), an error context that keeps what it is given as log
// text, and file helpers.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/string.h"

extern char** environ;

namespace pdfa_test {

inline std::string Python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline std::string PeersScript() {
    return std::string(PDFA_TEST_SOURCE_DIR) + "/http_peers.py";
}

inline std::string FixtureScript() {
    return std::string(PDFA_TEST_SOURCE_DIR) + "/http_fixture.py";
}

// A server process started for the test's lifetime and ended (by its id) afterwards.
class CServerProcess {
public:
    CServerProcess() = default;
    explicit CServerProcess(const std::vector<std::string>& arguments) { Start(arguments); }
    ~CServerProcess() { Stop(); }
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;

    // Starts the program and waits for the line naming its port; the port, 0 on failure.
    int Start(const std::vector<std::string>& arguments) {
        int fds[2];
        if (pipe(fds) != 0)
            return 0;
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            m_pid = -1;
            close(fds[0]);
            return 0;
        }
        m_out = fdopen(fds[0], "r");
        char line[512];
        while (m_out != nullptr && std::fgets(line, sizeof line, m_out) != nullptr) {
            const char* p = std::strstr(line, "port ");
            if (p != nullptr) {
                m_port = std::atoi(p + 5);
                break;
            }
            // openssl s_server: "ACCEPT 127.0.0.1:N"
            if (std::strncmp(line, "ACCEPT ", 7) == 0 && std::strrchr(line, ':') != nullptr) {
                m_port = std::atoi(std::strrchr(line, ':') + 1);
                break;
            }
        }
        return m_port;
    }

    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_out != nullptr) {
            std::fclose(m_out);
            m_out = nullptr;
        }
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    int m_port = 0;
};

// python3 -m http.server over a folder.
inline std::vector<std::string> FileServer(const std::string& folder) {
    return {Python(), "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder};
}

// The fixture script in a mode.
inline std::vector<std::string> Fixture(const std::string& mode, const std::string& argument = "") {
    std::vector<std::string> a{Python(), "-u", FixtureScript(), mode};
    if (!argument.empty())
        a.push_back(argument);
    return a;
}

inline std::string Utf8(const unsigned short* text) {
    if (text == nullptr)
        return std::string();
    return BSE::CBasicString<char>(text).GetData();
}

// The handler at the end of the chain: takes everything and writes each error into a log
// text as the message and one "name: value" line per property.
class CLogHandler : public BSE::CErrorHandler {
public:
    CLogHandler() { SetThreshold(0); }
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError* error) override {
        m_codes.push_back(error->GetCode());
        const std::size_t n = error->GetMessage(nullptr, 0);
        std::vector<unsigned short> message(n + 1, 0);
        if (n > 0)
            error->GetMessage(message.data(), n);
        m_messages.push_back(Utf8(message.data()));
        m_log += m_messages.back() + "\n";
        auto* ctx = dynamic_cast<BSE::CContextError*>(error);
        m_properties.emplace_back();
        if (ctx != nullptr) {
            for (int i = 0; i < ctx->GetCount(); ++i) {
                const BSE::CErrorProperty* p = ctx->GetAt(i);
                const std::string value = Utf8(p->GetText());
                m_properties.back().push_back({p->GetName(), value});
                m_log += std::string("    ") + p->GetName() + ": " + value + "\n";
            }
        }
        return false;
    }
    // The text of a property of the last error, empty when absent.
    std::string Property(const std::string& name) const {
        if (m_properties.empty())
            return std::string();
        for (const auto& [n, v] : m_properties.back())
            if (n == name)
                return v;
        return std::string();
    }
    std::vector<uint32_t> m_codes;
    std::vector<std::string> m_messages;
    std::vector<std::vector<std::pair<std::string, std::string>>> m_properties;
    std::string m_log;
};

// A fresh folder removed with its files afterwards.
class CTempFolder {
public:
    CTempFolder() {
        char name[] = "/tmp/pdfa-net-XXXXXX";
        m_path = mkdtemp(name) != nullptr ? name : "/tmp";
    }
    ~CTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::size_t Count() const {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(m_path, ec); it != std::filesystem::directory_iterator();
             ++it)
            ++n;
        return n;
    }

private:
    std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace pdfa_test
