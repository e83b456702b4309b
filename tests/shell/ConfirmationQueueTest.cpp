// The unsaved-changes questions: order, answers, and a failed save stopping the sequence.

#include "ui/shell/ConfirmationQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::ui::ConfirmationQueue;

class ConfirmationQueueTest : public ::testing::Test {
protected:
    // Queues a question whose answers are recorded as "<name>:save", ":proceed", ":cancel".
    void Add(const std::string& name, bool saveSucceeds = true)
    {
        // The arguments are the name, then the save, proceed and cancel functions. The name is
        // captured by value because the functions run long after Add() has returned.
        queue.Enqueue(
            name,
            [this, name, saveSucceeds] {
                calls.push_back(name + ":save");
                return saveSucceeds;
            },
            [this, name] { calls.push_back(name + ":proceed"); }, [this, name] { calls.push_back(name + ":cancel"); });
    }
    ConfirmationQueue queue;
    std::vector<std::string> calls;
};

TEST_F(ConfirmationQueueTest, DontSaveMovesOnAndCancelDropsTheRest)
{
    Add("a");
    Add("b");
    Add("c");
    EXPECT_TRUE(queue.TakeOpenRequest());
    // Taking the request clears it, so the dialog is opened once per question and not on every
    // frame.
    EXPECT_FALSE(queue.TakeOpenRequest());
    EXPECT_EQ(queue.FrontMessage(), "'a' has unsaved changes.");

    queue.AnswerDontSave();
    EXPECT_EQ(calls, std::vector<std::string>{"a:proceed"});
    EXPECT_TRUE(queue.TakeOpenRequest());  // the next question shows from the next frame
    EXPECT_EQ(queue.Front().name, "b");

    queue.AnswerCancel();
    // "c" is dropped silently: only the question being answered gets its cancel call.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:proceed", "b:cancel"}));
    EXPECT_TRUE(queue.Empty());
    EXPECT_FALSE(queue.TakeOpenRequest());
}

TEST_F(ConfirmationQueueTest, SaveRunsProceedOnlyAfterASuccessfulSave)
{
    Add("good");
    Add("bad", false);
    Add("never");
    queue.AnswerSave();
    // This answers "bad", whose save returns false. That counts as a cancel: "bad" does not
    // proceed, and "never" is dropped without any call.
    queue.AnswerSave();
    EXPECT_EQ(calls, (std::vector<std::string>{"good:save", "good:proceed", "bad:save", "bad:cancel"}));
    EXPECT_TRUE(queue.Empty());
}

TEST_F(ConfirmationQueueTest, EmptyFunctionsAreSkipped)
{
    queue.Enqueue("", nullptr, nullptr, nullptr);
    // An empty name switches to the general wording instead of showing empty quotes.
    EXPECT_EQ(queue.FrontMessage(), "You have unsaved changes.");
    queue.AnswerSave();  // no save function: a cancel, which is empty too
    EXPECT_TRUE(queue.Empty());

    queue.Enqueue("x", nullptr, nullptr, nullptr);
    queue.AnswerDontSave();
    EXPECT_TRUE(queue.Empty());
}

TEST_F(ConfirmationQueueTest, QuestionsQueuedByAnAnswerWaitTheirTurn)
{
    queue.Enqueue(
        "first", nullptr, [this] { Add("added"); }, nullptr);
    Add("second");
    // Uses up the request for "first", so the true at the end can only come from the next
    // question.
    queue.TakeOpenRequest();
    queue.AnswerDontSave();
    // "added" was queued while "first" was being answered, yet it goes behind "second", which was
    // already waiting.
    EXPECT_EQ(queue.Front().name, "second");
    EXPECT_EQ(queue.Size(), 2u);
    EXPECT_TRUE(queue.TakeOpenRequest());
}

TEST_F(ConfirmationQueueTest, AnswersOnAnEmptyQueueDoNothing)
{
    queue.AnswerDontSave();
    queue.AnswerSave();
    queue.AnswerCancel();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(queue.TakeOpenRequest());
}

}  // namespace
