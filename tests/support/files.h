#pragma once
// Files and programs as the tests use them: whole files in and out, and the
// real tools run with an argument list, never through a shell.
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

inline bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// True when `program` ran and exited with 0; its errors go to ours.
inline bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForStarted(10000)) return false;
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The names of the files in `folder`, sorted.
inline std::vector<std::string> FileNames(const QString& folder) {
    std::vector<std::string> out;
    for (const auto& e : QDir(folder).entryList(QDir::Files, QDir::Name))
        out.push_back(e.toStdString());
    return out;
}

} // namespace testsupport
