// How sealwick-cli reaches a walked file: from the folder given, one folder at a time, never
// through a link put in place of a folder while the run goes on.
#include "run_files.h"
#include "temp_dir.h"
#include "vector_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace sealwick::cli {
namespace {

namespace fs = std::filesystem;

TEST(InputFolders, AFolderSwappedForALinkIsNeverEntered)
{
    test::TempDir dir;
    fs::create_directories(dir / "tree/sub");
    fs::create_directories(dir / "outside");
    test::WriteFile(dir / "tree/sub/f", test::Pattern(10, 1));
    test::WriteFile(dir / "outside/f", test::Pattern(10, 2));
    const std::string root = dir / "tree";
    const Job job{dir / "tree/sub/f", "", dir / "tree/sub", root.size(), "f", true};

    // The walk saw a folder; by the time the file is taken a link to another one stands there.
    fs::rename(dir / "tree/sub", dir / "tree/sub.old");
    fs::create_directory_symlink("../outside", dir / "tree/sub");
    InputFolders strict(false);
    errno = 0;
    EXPECT_EQ(strict.Open(job), -1);
    EXPECT_TRUE(errno == ENOTDIR || errno == ELOOP) << errno; // the link is not a folder to open
    // --follow asks for links to be followed.
    InputFolders following(true);
    const int folder = following.Open(job);
    ASSERT_GE(folder, 0);
    struct stat st {};
    const UniqueFd in = OpenInputAt(folder, job, true, st);
    ASSERT_TRUE(in.Valid());
    EXPECT_EQ(RemoveInput(folder, job, true, in.Get(), st), Removal::rmRemoved);
    EXPECT_FALSE(fs::exists(dir / "outside/f"));

    // A file swapped for a link to a file is not read either.
    fs::create_symlink("../sub.old/f", dir / "tree/g");
    const Job linked{dir / "tree/g", "", root, root.size(), "g", true};
    InputFolders top(false);
    const int rootFolder = top.Open(linked);
    ASSERT_GE(rootFolder, 0);
    errno = 0;
    EXPECT_FALSE(OpenInputAt(rootFolder, linked, false, st).Valid());
    EXPECT_EQ(errno, ELOOP);
}

TEST(RemoveInput, KeepsANameThatNoLongerHoldsTheFileRead)
{
    test::TempDir dir;
    test::WriteFile(dir / "doc", test::Pattern(100, 1));
    const Job job{dir / "doc", "", dir.Path().string(), dir.Path().string().size(), "doc", false};
    InputFolders folders(false);
    const int folder = folders.Open(job);
    ASSERT_GE(folder, 0);
    struct stat st {};
    const UniqueFd in = OpenInputAt(folder, job, false, st);
    ASSERT_TRUE(in.Valid());
    // Saved over as editors save: a new file renamed to the name.
    test::WriteFile(dir / "doc.new", test::Pattern(100, 2));
    fs::rename(dir / "doc.new", dir / "doc");
    EXPECT_EQ(RemoveInput(folder, job, false, in.Get(), st), Removal::rmChanged);
    EXPECT_EQ(test::ReadFile(dir / "doc"), test::Pattern(100, 2));
}

} // namespace
} // namespace sealwick::cli
