// Helpers in a process of their own: whatever the child does, the caller survives and learns
// how it ended, in words.
#include "childprocess.h"
#include "tests/support/sanitized.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace std::chrono_literals;

std::string Misbehave()
{
    return process::FindHelper({"tests/process/misbehave"});
}

process::Limits TestLimits()
{
    // The expected words in the test below come from these limits through GetLimits: 2000 ms reads
    // as "2 s", and 512 << 20 bytes reads as "512 MiB". Changing a limit changes those strings.
    process::Limits limits;
    limits.time = 2000ms;
    limits.memoryBytes = 512ull << 20;
    limits.stackBytes = 8ull << 20;
    return limits;
}

struct EndingCase
{
    const char* behaviour;
    process::Ending::Kind kind;
    const char* words;
};

TEST(ChildProcess, TellsHowTheChildEnded)
{
    // "stack" must end on SIGSEGV under the 8 MiB stack limit. Only "exit" reads the trailing "3",
    // which becomes its exit code.
    const EndingCase cases[] = {
        {"exit", process::Ending::Kind::Exited, "ended with exit code 3"},
        {"crash", process::Ending::Kind::Signalled, "stopped on signal 11 (Segmentation fault)"},
        {"stack", process::Ending::Kind::Signalled, "stopped on signal 11 (Segmentation fault)"},
        {"hang", process::Ending::Kind::TimedOut, "took longer than 2 s and was stopped"},
        {"memory", process::Ending::Kind::OutOfMemory, "ran out of memory (limit 512 MiB)"},
    };
    ASSERT_FALSE(Misbehave().empty());
    for (const EndingCase& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        // The address-space limit is not applied under a sanitizer (its runtime reserves far more),
        // and the sanitizer reports a stack overflow itself.
        if (Sanitized() && (std::string(c.behaviour) == "memory" || std::string(c.behaviour) == "stack"))
            continue;
        std::string error;
        auto child = process::Child::Start(Misbehave(), {Misbehave(), c.behaviour, "3"}, TestLimits(),
                                           process::Streams::Collect, error);
        ASSERT_NE(child, nullptr) << error;
        // Drains everything the child writes before waiting for it to end.
        child->ReadAll();
        const process::Ending ending = child->Wait();
        EXPECT_EQ(ending.kind, c.kind);
        EXPECT_EQ(ending.Describe(child->GetLimits()), c.words);
    }
}

TEST(ChildProcess, ConversesOverItsStandardStreams)
{
    std::string error;
    auto child =
        process::Child::Start(Misbehave(), {Misbehave(), "echo"}, TestLimits(), process::Streams::Converse, error);
    ASSERT_NE(child, nullptr) << error;
    std::string line, bytes;
    ASSERT_TRUE(child->Write("first\nsecond\n"));
    // ReadLine drops the newline, while ReadExact returns exactly 7 bytes, newline included.
    ASSERT_TRUE(child->ReadLine(line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(child->ReadExact(7, bytes));
    EXPECT_EQ(bytes, "second\n");
    child->CloseInput();
    // Closing input ends the echo loop's getline, so the child exits and no further line can be
    // read.
    EXPECT_FALSE(child->ReadLine(line));
    EXPECT_TRUE(child->Wait().Succeeded());
}

TEST(ChildProcess, CollectsOutputAndErrorsTogether)
{
    std::string error;
    auto child =
        process::Child::Start(Misbehave(), {Misbehave(), "talk"}, TestLimits(), process::Streams::Collect, error);
    ASSERT_NE(child, nullptr) << error;
    EXPECT_EQ(child->ReadAll(), "to output\nto errors\n");
    EXPECT_TRUE(child->Wait().Succeeded());
}

TEST(ChildProcess, WritingToAChildThatEndedFailsQuietly)
{
    std::string error;
    auto child =
        process::Child::Start(Misbehave(), {Misbehave(), "exit", "0"}, TestLimits(), process::Streams::Converse, error);
    ASSERT_NE(child, nullptr) << error;
    EXPECT_TRUE(child->Wait().Succeeded());
    // Without care this would raise SIGPIPE and end the test program.
    const std::string large(1 << 20, 'x');
    // Wait has already reaped the child, so this 1 MiB write meets a closed pipe. It must return
    // false instead of ending the test program.
    EXPECT_FALSE(child->Write(large));
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError)
{
    std::string error;
    EXPECT_EQ(process::Child::Start("/nonexistent/helper", {"helper"}, TestLimits(), process::Streams::Collect, error),
              nullptr);
    // When Start fails it returns null, and the error text must name the program that could not be
    // started.
    EXPECT_NE(error.find("/nonexistent/helper"), std::string::npos) << error;
}

} // namespace
