// krm-demo: the updater at work on a machine without a controller.
//   umockdev-wrapper krm-demo [OPTIONS] PROGRAM [ARGUMENTS...]
// PROGRAM is a path, or a bare name looked up on PATH.
// Builds an emulated USB bus, plugs in an emulated KRM controller of the model that the update
// files beside PROGRAM are for, and runs PROGRAM on that bus as its child. Ends with the
// child's exit status.
//   --model N       emulate model N (1 KRM-A5, 2 KRM-B5, 3 KRM-TIDE) whatever the files say
//   --update-folder DIR  the update files are in DIR, not beside PROGRAM (for a PROGRAM that
//                   starts the updater, such as Wine)
//   --unplugged     start with no controller plugged in
//   --in-use        the controller is held by another program (this one, with the lock every
//                   updater takes) until USR2
//   --no-permission the controller's node is left to root, and PROGRAM may not override file
//                   permissions (as a user without the udev rule)
//   --unplug-at N   the controller vanishes on receiving report N (counted from 0)
//   --result FILE   at the end, write what the controller received to FILE
// Signals: TERM, INT and HUP are passed on to the child; USR1 unplugs the controller, USR2
// plugs it in (again), or lets go of it when this program holds it.
#include "ChildProgram.h"
#include "EmulatedController.h"
#include "SignalWatcher.h"
#include "UpdateFiles.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace
{
constexpr int usageStatus = 2;
constexpr int cannotStartStatus = 127; // what a shell reports for a program it cannot run
constexpr int defaultModel = 1;        // for a folder without valid update files

const char* const modelNames[UpdateFiles::modelCount] = { "KRM-A5", "KRM-B5", "KRM-TIDE" };

struct Options
{
    int model = 0; // 0: the update files decide
    bool unplugged = false;
    bool inUse = false;
    bool noPermission = false;
    int unplugAt = EmulatedController::never;
    juce::String resultFile;
    juce::String updateFolder;
    std::vector<std::string> command;
};

std::optional<Options> parse(int argc, char* argv[])
{
    Options options;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i)
    {
        const juce::String option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--unplugged")
            options.unplugged = true;
        else if (option == "--in-use")
            options.inUse = true;
        else if (option == "--no-permission")
            options.noPermission = true;
        else if (option == "--model" && hasValue)
            options.model = std::atoi(argv[++i]);
        else if (option == "--unplug-at" && hasValue)
            options.unplugAt = std::atoi(argv[++i]);
        else if (option == "--result" && hasValue)
            options.resultFile = argv[++i];
        else if (option == "--update-folder" && hasValue)
            options.updateFolder = argv[++i];
        else
            return std::nullopt;
    }
    options.command.assign(argv + i, argv + argc);
    const int controllerStates = (options.unplugged ? 1 : 0) + (options.inUse ? 1 : 0) + (options.noPermission ? 1 : 0);
    if (options.command.empty() || options.model < 0 || options.model > UpdateFiles::modelCount || controllerStates > 1)
        return std::nullopt;
    return options;
}

bool underUmockdev()
{
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

// The file a command names: a bare name is looked up on PATH, as the child is started.
std::string commandFile(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    juce::StringArray folders;
    folders.addTokens(path != nullptr ? path : "", ":", "");
    for (const juce::String& folder : folders)
    {
        const std::string candidate = (folder.isEmpty() ? juce::String(".") : folder).toStdString() + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return program;
}

// The folder the program takes its update files from: the one of its real file, links resolved.
juce::File updateFolder(const std::string& program)
{
    char* resolved = realpath(commandFile(program).c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    const juce::File file { juce::String(juce::CharPointer_UTF8(resolved)) };
    free(resolved);
    return file.getParentDirectory();
}

// Opens the controller's node and takes the lock on it, as another copy of the updater would;
// -1 if either fails.
int holdNode(const std::string& node)
{
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The programs started from here on may not override file permissions, even as root: the
// rights are taken out of the bounding set, which every program started later inherits. This
// program keeps its own.
void withoutPermissionOverrides()
{
    for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
        prctl(PR_CAPBSET_DROP, capability, 0, 0, 0); // fails only without root, which has none to drop
}

juce::String describe(const EmulatedController::Outcome& outcome, int model)
{
    return juce::String("model=") + juce::String(model) + "\nreports=" + juce::String(outcome.reports)
           + "\nmain=" + (outcome.intact[UpdateFiles::IMAGE_MAIN] ? "intact" : "incomplete")
           + "\nusb=" + (outcome.intact[UpdateFiles::IMAGE_USB] ? "intact" : "incomplete")
           + "\nerrors=" + juce::String(outcome.errors) + "\n";
}
} // namespace

int main(int argc, char* argv[])
{
    const auto options = parse(argc, argv);
    if (!options)
    {
        std::fprintf(stderr, "usage: umockdev-wrapper krm-demo [--model N] [--unplugged | --in-use | --no-permission] "
                             "[--unplug-at N] [--result FILE] [--update-folder DIR] PROGRAM [ARGUMENTS...]\n");
        return usageStatus;
    }
    if (!underUmockdev())
    {
        std::fprintf(stderr, "krm-demo: the emulated bus needs umockdev; run: umockdev-wrapper %s ...\n", argv[0]);
        return usageStatus;
    }

    UmockdevBed bed; // first: the bus must exist before anything looks at udev
    juce::ScopedJuceInitialiser_GUI messageLoop;
    const juce::File folder = options->updateFolder.isNotEmpty()
                                  ? juce::File::getCurrentWorkingDirectory().getChildFile(options->updateFolder)
                                  : updateFolder(options->command.front());
    int model = options->model;
    if (model == 0)
        model = UpdateFiles::selectModel(folder).model;
    if (model == 0)
        model = defaultModel;

    EmulatedController controller(bed, model, options->unplugAt);
    if (options->noPermission)
    {
        controller.plugRootOnly();
        withoutPermissionOverrides();
    }
    else if (!options->unplugged)
        controller.plug();
    int held = -1;
    if (options->inUse && (held = holdNode(controller.devnode())) < 0)
    {
        std::fprintf(stderr, "krm-demo: cannot hold %s\n", controller.devnode().c_str());
        return cannotStartStatus;
    }
    const char* state = options->unplugged      ? "not plugged in yet"
                        : options->inUse        ? "plugged in, held by krm-demo until USR2"
                        : options->noPermission ? "plugged in, its node left to root"
                                                : "plugged in";
    std::fprintf(stderr, "krm-demo: emulated %s %s (firmware Ver. %d.%02d); starting %s\n", modelNames[model - 1],
                 state, EmulatedController::version / 100, EmulatedController::version % 100,
                 options->command.front().c_str());

    ChildProgram child;
    SignalWatcher signals;
    const bool watching = signals.watch({ SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2, SIGCHLD }, [&](int signal) {
        if (signal == SIGUSR1)
            controller.unplug();
        else if (signal == SIGUSR2 && held >= 0)
            ::close(std::exchange(held, -1));
        else if (signal == SIGUSR2)
            controller.plug();
        else if (signal == SIGCHLD)
        {
            if (child.reap())
                juce::MessageManager::getInstance()->stopDispatchLoop();
        }
        else
            child.signal(signal);
    });
    if (!watching)
    {
        std::fprintf(stderr, "krm-demo: cannot watch signals\n");
        return cannotStartStatus;
    }
    if (!child.start(options->command))
    {
        std::fprintf(stderr, "krm-demo: cannot start %s\n", options->command.front().c_str());
        return cannotStartStatus;
    }
    juce::MessageManager::getInstance()->runDispatchLoop();

    const auto outcome = controller.outcome(folder);
    if (options->resultFile.isNotEmpty())
        juce::File::getCurrentWorkingDirectory().getChildFile(options->resultFile).replaceWithText(describe(outcome, model));
    std::fprintf(stderr, "krm-demo: the emulated %s took %d reports; MAIN firmware %s, USB firmware %s\n",
                 modelNames[model - 1], outcome.reports,
                 outcome.intact[UpdateFiles::IMAGE_MAIN] ? "received whole" : "not received whole",
                 outcome.intact[UpdateFiles::IMAGE_USB] ? "received whole" : "not received whole");
    return child.status();
}
