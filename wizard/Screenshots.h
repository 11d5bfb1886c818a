// Renders every page and dialog into PNG files, so that the screens can be looked at without a
// display (TROX_WIZARD_SCREENSHOTS=DIR). Settings go to a throw-away folder meanwhile. With
// TROX_WIZARD_SCREENSHOTS_SERVER=ftp://user:password@host:port the browsing dialogs of TROX Tools
// are rendered too, showing that server's /pub/incoming and /pub/readme.txt.
#pragma once

#include <QString>

// 0 when every picture was written.
int RenderScreenshots(const QString& folder);
