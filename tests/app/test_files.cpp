/*
 * Writes and reads whole files for the tests. WriteProgram joins zero bytes, the padded name field
 * and the encrypted data into one buffer and leaves the writing to WriteFile.
 */
#include "test_files.h"

#include "sfx.h"

#include <QFile>
#include <QTest>

namespace sealwick::test {

void WriteFile(const QString& path, const QByteArray& content, int times)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    for (int i = 0; i < times; ++i) {
        QCOMPARE(file.write(content), content.size());
    }
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteProgram(const QString& path, uint64_t stubLength, const QByteArray& carried, const QByteArray& encrypted)
{
    QByteArray field = carried;
    // carried may be at most SfxNameFieldBytes long; a longer one gets no padding and pushes the
    // encrypted data past its place.
    field.append(QByteArray(static_cast<qsizetype>(SfxNameFieldBytes) - carried.size(), ' '));
    WriteFile(path, QByteArray(static_cast<qsizetype>(stubLength), '\0') + field + encrypted);
}

} // namespace sealwick::test
