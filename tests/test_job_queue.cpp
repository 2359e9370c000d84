// The queue between sealwick-cli's folder walk and its workers: every file handed out once, none
// lost, while the workers keep to folders of their own.
#include "job_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sealwick::cli {
namespace {

// Jobs named folder/index, in the order a walk finds them: folder by folder.
void AddFolders(JobQueue& queue, const std::vector<std::pair<std::string, int>>& folders)
{
    for (const auto& [folder, count] : folders) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(queue.Add({folder + "/" + std::to_string(i), folder}));
        }
    }
}

TEST(JobQueue, EveryJobOnceAndWorkersInFoldersOfTheirOwn)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> folders;
    };
    const Case cases[] = {
        {"folders of several files", {{"a", 5}, {"b", 5}, {"c", 1}, {"d", 3}}},
        {"one folder", {{"a", 7}}},
        {"a folder per file", {{"a", 1}, {"b", 1}, {"c", 1}}},
        {"more files in a folder than the queue looks ahead", {{"a", 600}, {"b", 600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobQueue queue;
        AddFolders(queue, c.folders);
        queue.Close();
        std::multiset<std::string> handed;
        std::map<std::string, int> left;
        for (const auto& [folder, count] : c.folders) {
            left[folder] = count;
        }
        size_t found = 0;
        for (size_t turn = 0;; ++turn) {
            const size_t worker = turn % 2;
            const std::optional<Job> job = queue.Next(worker, found);
            if (!job) {
                break;
            }
            handed.insert(job->input);
            --left[job->outputFolder];
        }
        size_t total = 0;
        for (const auto& [folder, count] : c.folders) {
            total += static_cast<size_t>(count);
            EXPECT_EQ(left[folder], 0) << folder;
        }
        EXPECT_EQ(found, total) << "the walk had found them all";
        EXPECT_EQ(handed.size(), total);
        EXPECT_EQ(std::set<std::string>(handed.begin(), handed.end()).size(), total) << "a job handed out twice";
    }
}

TEST(JobQueue, TwoWorkersTakeTwoFoldersWhileThereAreTwo)
{
    JobQueue queue;
    AddFolders(queue, {{"a", 4}, {"b", 4}});
    queue.Close();
    size_t found = 0;
    for (int i = 0; i < 4; ++i) {
        const std::optional<Job> first = queue.Next(0, found);
        const std::optional<Job> second = queue.Next(1, found);
        ASSERT_TRUE(first);
        ASSERT_TRUE(second);
        EXPECT_EQ(first->outputFolder, "a");
        EXPECT_EQ(second->outputFolder, "b");
    }
    EXPECT_FALSE(queue.Next(0, found));
}

TEST(JobQueue, StopEndsTheWalkAndTheWorkers)
{
    JobQueue queue;
    AddFolders(queue, {{"a", 2}});
    queue.Stop();
    size_t found = 0;
    EXPECT_FALSE(queue.Next(0, found));
    EXPECT_FALSE(queue.Add({"a/late", "a"}));
    EXPECT_FALSE(queue.Pause());
}

// A walk that finds far more files than the workers take at once: what was handed out is not kept,
// whether the walk is ahead of the workers or they wait for it, in one folder or in many.
TEST(JobQueue, JobsHandedOutAreNotKept)
{
    struct Case {
        const char* name;
        int folders;
        int perFolder;
    };
    const Case cases[] = {
        {"one large folder", 1, 5000},
        {"many small folders", 2500, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobQueue queue;
        size_t found = 0;
        size_t added = 0;
        size_t taken = 0;
        for (int f = 0; f < c.folders; ++f) {
            const std::string folder = "d" + std::to_string(f);
            for (int i = 0; i < c.perFolder; ++i) {
                ASSERT_TRUE(queue.Add({folder + "/" + std::to_string(i), folder}));
                ++added;
            }
            // Two workers take half of what was found so far: the queue holds the other half.
            while (taken * 2 < added) {
                ASSERT_TRUE(queue.Next(taken % 2, found));
                ++taken;
            }
            const JobQueue::Holding held = queue.Held();
            EXPECT_EQ(held.jobs, added - taken);
            ASSERT_LE(held.runs, held.jobs + 64) << "runs whose jobs were all handed out are kept";
        }
        queue.Close();
        while (queue.Next(taken % 2, found)) {
            ++taken;
        }
        EXPECT_EQ(taken, static_cast<size_t>(c.folders * c.perFolder));
        EXPECT_EQ(queue.Held().jobs, 0u);
        EXPECT_LE(queue.Held().runs, 1u);
    }
}

// A walk on its own thread, two workers on theirs: whatever the interleaving, each job once.
TEST(JobQueue, ConcurrentWalkAndWorkersLoseNothing)
{
    JobQueue queue;
    queue.Release();
    constexpr int Folders = 50;
    constexpr int PerFolder = 40;
    std::thread walker([&queue] {
        for (int f = 0; f < Folders; ++f) {
            for (int i = 0; i < PerFolder; ++i) {
                const std::string folder = "d" + std::to_string(f);
                queue.Add({folder + "/" + std::to_string(i), folder});
            }
        }
        queue.Close();
    });
    std::vector<std::string> seen[2];
    std::vector<std::thread> workers;
    for (size_t w = 0; w < 2; ++w) {
        workers.emplace_back([&queue, &seen, w] {
            size_t found = 0;
            for (std::optional<Job> job = queue.Next(w, found); job; job = queue.Next(w, found)) {
                seen[w].push_back(job->input);
            }
        });
    }
    walker.join();
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::set<std::string> all(seen[0].begin(), seen[0].end());
    all.insert(seen[1].begin(), seen[1].end());
    EXPECT_EQ(seen[0].size() + seen[1].size(), size_t{Folders * PerFolder});
    EXPECT_EQ(all.size(), size_t{Folders * PerFolder});
}

} // namespace
} // namespace sealwick::cli
