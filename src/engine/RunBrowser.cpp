/*
 * Gives a run its rendering browser: finds the program, sets the memory limit and a start
 * callback, and stores the browser, not yet started, in the fetch state. It returns false with a
 * message when no program is found.
 */
#include "engine/RunBrowser.h"

#include "core/Messages.h"
#include "core/Translate.h"
#include "sandbox/HelperLimits.h"

bool PrepareRunBrowser(TRunFetch& aFetch, const std::atomic<bool>* aCancel, QString& aMessage)
{
    TRenderBrowserOptions options;
    options.Program = FindBrowserProgram();
    if (options.Program.isEmpty()) {
        aMessage = Tr("Для выполнения JavaScript нужен браузер Chromium, но он не найден. "
                      "Установите его (sudo apt-get install chromium) или выключите выполнение JavaScript.");
        return false;
    }
    options.MemoryLimitBytes = kBrowserMemoryLimitBytes;
    // The callback only logs, and only when the browser started without its own sandbox.
    options.OnStarted = [](bool bNoSandbox) {
        // The browser refuses its own sandbox to a program that runs as root.
        if (bNoSandbox)
            PostLogMessage(Tr("Браузер запущен без своей песочницы (--no-sandbox): программа работает от имени root"));
    };
    aFetch.Browser = std::make_unique<TRenderBrowser>(std::move(options), aCancel);
    return true;
}
