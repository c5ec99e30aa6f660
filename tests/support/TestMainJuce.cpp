// The main of the test binaries that use JUCE.
//
// - The whole binary runs inside one JUCE GUI initialiser (message manager, fonts, look-and-feel), with the
//   embedded fonts installed, so that text in snapshots is drawn the same on every machine.
// - JUCE assertion messages become test failures.
// - No test ever touches the real home: HOME and XDG_CONFIG_HOME point into a temporary folder.
// - JUCEApplicationBase::createInstance is set before anything can open a window, since a component
//   window in a binary without an application object otherwise dies on an X error.
#include "framework/fonts/Fonts.h"
#include "tests/support/TestData.h"

#include <JuceModules.h>

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

class FailingLogger final : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        if (message.contains ("JUCE Assertion failure"))
            ADD_FAILURE() << message.toStdString();
        else
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
    }
};

class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce::Logger::setCurrentLogger (&logger);
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        tolvane::fonts::install();
    }

    void TearDown() override
    {
        initialiser.reset();
        juce::Logger::setCurrentLogger (nullptr);
    }

private:
    FailingLogger logger;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
    const auto home = tolvane::test::temporaryFolder() / "home";
    std::filesystem::create_directories (home / ".config");
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

    juce::JUCEApplicationBase::createInstance = &noApplication;

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
