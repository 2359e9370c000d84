// Files the app tests set up and read back, through Qt's names as the tool gets them.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace sealwick::test {

// Writes content, repeated times over, as the whole of the file at path; a failure fails the test.
void WriteFile(const QString& path, const QByteArray& content, int times = 1);

// The whole file, or nothing when it cannot be read.
QByteArray ReadFile(const QString& path);

// A self-extracting program as the builder lays it out, zero bytes standing in for a stub of
// stubLength: the name field holds carried (padded with spaces), then the encrypted file follows.
void WriteProgram(const QString& path, uint64_t stubLength, const QByteArray& carried, const QByteArray& encrypted);

} // namespace sealwick::test
