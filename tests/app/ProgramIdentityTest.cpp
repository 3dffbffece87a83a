// Windows only: the program file's icon, version and manifest, read back from the built
// executable through the same calls Explorer and the loader use.
#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <windows.h>

namespace {

// The program is looked for beside the running test executable, so both have to be built into one
// folder.
QString programPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TRASVIK_PROGRAM));
}

// One text of the version resource's US English block.
QString versionText(const QByteArray &info, const char *name) {
    // The block's name is language 0x0409 followed by code page 0x04B0, which is 1200, UTF-16.
    // Texts stored under another pair would come back as "(missing)".
    const std::wstring key =
        L"\\StringFileInfo\\040904B0\\" + QString::fromLatin1(name).toStdWString();
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.constData(), key.c_str(), &value, &length) || !value)
        return QStringLiteral("(missing)");
    return QString::fromWCharArray(static_cast<const wchar_t *>(value)).left(length);
}

// Loads the program as resources only; nothing of it runs.
struct ResourceModule {
    ResourceModule()
        : handle(LoadLibraryExW(reinterpret_cast<const wchar_t *>(programPath().utf16()), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ResourceModule() {
        if (handle)
            FreeLibrary(handle);
    }
    // The bytes are copied, so they outlive the module; a resource that is not found gives an
    // empty array. Check handle first, as FindResourceW with a null module searches the running
    // test program instead.
    QByteArray resource(const wchar_t *name, const wchar_t *type) const {
        HRSRC found = FindResourceW(handle, name, type);
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(handle, found);
        return QByteArray(static_cast<const char *>(LockResource(loaded)),
                          int(SizeofResource(handle, found)));
    }
    HMODULE handle;
};

#pragma pack(push, 2)
// Packed to 2 bytes an entry takes 14 bytes, as in the resource. Default alignment would pad it to
// 16, and the entries after the first would be read from the wrong place.
struct IconGroupEntry { // GRPICONDIRENTRY
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

} // namespace

class ProgramIdentityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void version() {
        const std::wstring path = programPath().toStdWString();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        QVERIFY2(size > 0, qPrintable(programPath()));
        QByteArray info(int(size), '\0');
        QVERIFY(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        QVERIFY(
            VerQueryValueW(info.constData(), L"\\", reinterpret_cast<void **>(&fixed), &length));
        // Each field holds two 16-bit numbers, the higher half first. The texts below repeat the
        // version, with a dot before the build in FileVersion and a plus in ProductVersion, so a
        // new version changes both.
        QCOMPARE(fixed->dwFileVersionMS, DWORD(0x00000002)); // 0.2
        QCOMPARE(fixed->dwFileVersionLS, DWORD(0x0000000A)); // .0, build 10
        QCOMPARE(fixed->dwProductVersionMS, DWORD(0x00000002));
        QCOMPARE(fixed->dwProductVersionLS, DWORD(0x0000000A));
        QCOMPARE(versionText(info, "ProductName"), QStringLiteral("Trasvik Base Zelto"));
        QCOMPARE(versionText(info, "CompanyName"), QStringLiteral("Trasvik"));
        QCOMPARE(versionText(info, "FileDescription"), QStringLiteral("Trasvik Base Zelto"));
        QCOMPARE(versionText(info, "FileVersion"), QStringLiteral("0.2.0.10"));
        QCOMPARE(versionText(info, "ProductVersion"), QStringLiteral("0.2.0+10"));
        QCOMPARE(versionText(info, "OriginalFilename"), QStringLiteral("trasvik-base-zelto.exe"));
    }

    void manifest() {
        const ResourceModule program;
        QVERIFY(program.handle);
        const QString manifest = QString::fromUtf8(
            program.resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))); // RT_MANIFEST
        QVERIFY(!manifest.isEmpty());
        // Line breaks and indentation collapse to single spaces, so a manifest laid out
        // differently still matches. The last expected text stops before its tag closes, which
        // lets more attributes follow.
        const QString plain = manifest.simplified();
        for (
            const char *expected :
            {R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
             R"(>PerMonitorV2</dpiAwareness>)", R"(>true/pm</dpiAware>)",
             R"(>true</longPathAware>)",
             R"(<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"})
            QVERIFY2(plain.contains(QString::fromLatin1(expected)), expected);
    }

    // The icon the toolkit gives its windows' class, at the sizes Explorer and the taskbar use.
    void icon() {
        const ResourceModule program;
        QVERIFY(program.handle);
        const QByteArray group =
            program.resource(L"IDI_ICON1", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
        // The header is three 16-bit words, 6 bytes, with the image count at offset 4. With four
        // images the group needs 6 + 4 * 14 = 62 bytes.
        QVERIFY(group.size() >= 6);
        const int count = *reinterpret_cast<const WORD *>(group.constData() + 4);
        QVERIFY(group.size() >= 6 + count * int(sizeof(IconGroupEntry)));
        QList<int> sizes;
        for (int i = 0; i < count; ++i) {
            const auto *entry = reinterpret_cast<const IconGroupEntry *>(group.constData() + 6) + i;
            // A width is one byte, so 256 does not fit and is stored as 0.
            sizes.append(entry->width ? entry->width : 256);
            QCOMPARE(entry->bitCount, WORD(32));
            // The entry only describes the image; the pixels are a separate RT_ICON resource, type
            // 3, found by the entry's id.
            QVERIFY(!program.resource(MAKEINTRESOURCEW(entry->id), MAKEINTRESOURCEW(3)).isEmpty());
        }
        for (int size : {16, 32, 48, 256})
            QVERIFY2(sizes.contains(size), qPrintable(QString::number(size)));
        HICON loaded =
            static_cast<HICON>(LoadImageW(program.handle, L"IDI_ICON1", IMAGE_ICON, 32, 32, 0));
        // Loaded without LR_SHARED, the icon belongs to the test, which has to destroy it.
        QVERIFY(loaded);
        DestroyIcon(loaded);
    }
};

QTEST_GUILESS_MAIN(ProgramIdentityTest)
#include "ProgramIdentityTest.moc"
