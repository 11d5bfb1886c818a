#include "Screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <vector>

#include "AboutDlg.h"
#include "AdvancedSettings.h"
#include "DialogHost.h"
#include "PassPrompt.h"
#include "PropChmod.h"
#include "PropScript.h"
#include "PropSelect.h"
#include "ServerAdv.h"
#include "SettingsDialog.h"
#include "TROXWizardDlg.h"
#include "TabbedSheet.h"
#include "TranProg.h"
#include "WizLoad.h"
#include "WizServer.h"
#include "WizSettings.h"
#include "WizardSheet.h"
#include "trox-tools/TroxTools.h"
#include "trox/TransferJob.h"

namespace {

bool Save(QWidget& widget, const QString& folder, const QString& name) {
  widget.setAttribute(Qt::WA_DontShowOnScreen);
  widget.show();
  QApplication::processEvents();
  QPixmap content = widget.grab();
  // Offscreen windows have no frame: draw a plain title bar so the caption shows in the picture.
  QFontMetrics metrics(widget.font());
  int bar = metrics.height() + 10;
  QPixmap picture(content.width(), content.height() + bar);
  picture.fill(QColor(60, 60, 60));
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  QFont bold = widget.font();
  bold.setBold(true);
  painter.setFont(bold);
  painter.drawText(QRect(8, 0, content.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft,
                   widget.windowTitle());
  painter.drawPixmap(0, bar, content);
  painter.end();
  bool ok = picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
  widget.hide();
  return ok;
}

bool SaveDialog(CModalDialog& dialog, const QString& folder, const QString& name) {
  dialog.InitOnce();
  dialog.adjustSize();
  return Save(dialog, folder, name);
}

bool SaveMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                 MsgButtons buttons, const QString& folder, const QString& name) {
  QMessageBox* box = CDialogHost::BuildMessageBox(nullptr, text, caption, icon, buttons);
  bool ok = Save(*box, folder, name);
  delete box;
  return ok;
}

// Renders the modal window that `open` shows (a dialog of TROX Tools, entered through its exported
// functions as the pages enter it) and closes it again.
bool SaveModal(const std::function<void()>& open, const QString& folder, const QString& name) {
  bool saved = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll.stop();
    dialog->adjustSize();
    saved = Save(*dialog, folder, name);
    dialog->reject();
  });
  poll.start();
  // The dialogs run for real here, so the host must show them rather than answer them.
  CDialogHost::Get().EndScript();
  open();
  CDialogHost::Get().BeginScript();
  return saved;
}

// Both browsing dialogs, filled from the server that TROX_WIZARD_SCREENSHOTS_SERVER names
// ("ftp://user:password@host:port"); without one they are left out.
void SaveToolsDialogs(const QString& folder, const std::function<void(bool)>& count) {
  const char* address = std::getenv("TROX_WIZARD_SCREENSHOTS_SERVER");
  if (!address || !address[0]) return;
  QUrl url(QString::fromLocal8Bit(address));
  std::string server = url.host().toStdString();
  std::string user = url.userName().toStdString();
  std::string password = url.password().toStdString();
  int port = url.port(21);
  count(SaveModal(
      [&] {
        std::string path = "/pub/incoming";
        bTROX_TOOLS_FOLDER_BrowseForFolder(server, user, password, "", port, 1, &path);
      },
      folder, QStringLiteral("40-browse-folder")));
  count(SaveModal(
      [&] {
        std::string path = "/pub/readme.txt";
        bTROX_TOOLS_FOLDER_FtpFileDialog(1, server, user, password, "", port, 1, &path);
      },
      folder, QStringLiteral("41-remote-open")));
}

}  // namespace

int RenderScreenshots(const QString& folder) {
  QDir().mkpath(folder);
  CDialogHost::Get().BeginScript();
  int failures = 0;
  auto count = [&](bool ok) {
    if (!ok) ++failures;
  };

  CTransferJob working;
  CTransferJob saved;
  working.SetProgressMode(1);
  working.SetServer("ftp.example.com");
  working.SetUser("ann");
  working.SetPassword("secret");
  CWizSettings settings;
  settings.SetServerMruEnabled(1);
  AddServerMru("ftp.example.com", "ann", "secret");
  AddServerMru("192.168.1.20", "", "");

  {
    CTROXWizardDlg main;
    main.BuildSheet(&working, &saved, &settings, "/home/ann/transfers/site backup.trx");
    CWizardSheet& sheet = main.Sheet();
    const char* names[] = {"01-welcome", "02-load", "03-server"};
    for (int i = 0; i < sheet.GetPageCount() && i < 3; ++i) {
      sheet.SetActivePage(i);
      count(Save(sheet, folder, QString::fromLatin1(names[i])));
    }
    // The server page in anonymous mode, and the load page with New Transfer.
    auto* server = static_cast<CWizServer*>(main.Page(CTROXWizardDlg::kServer));
    server->SelectAnonymous();
    server->ServerCombo()->setEditText(QStringLiteral("192.168.1.20"));
    count(Save(sheet, folder, QStringLiteral("03-server-anonymous")));

    // The transfer page, and the final page after each way a run can end.
    auto indexOf = [&](CTROXWizardDlg::PageIndex index) {
      for (int i = 0; i < sheet.GetPageCount(); ++i)
        if (sheet.GetPage(i) == main.Page(index)) return i;
      return -1;
    };
    working.SetJobFile("/home/ann/transfers/site backup.trx");
    working.SetLogFile("/home/ann/transfers/site backup.log");
    working.SetUpgrade();
    if (int transfer = indexOf(CTROXWizardDlg::kTransfer); transfer >= 0) {
      sheet.SetActivePage(transfer);
      count(Save(sheet, folder, QStringLiteral("50-transfer")));
    }
    if (int final = indexOf(CTROXWizardDlg::kFinal); final >= 0) {
      const char* statusNames[] = {"51-final-incomplete", "52-final-completed", "53-final-failed",
                                   "54-final-cancelled"};
      for (int status = 0; status < 4; ++status) {
        main.m_transferStatus = status;
        // One picture offers the download, one says there is none, the others leave it out.
        working.m_upgrade = status <= 1 ? 1 : 0;
        working.m_upgradeAvailable = status == 1 ? 1 : 0;
        sheet.SetActivePage(final);
        count(Save(sheet, folder, QString::fromLatin1(statusNames[status])));
      }
    }
    main.DeletePages();
  }

  {
    // The mode page, then the local and remote pages of a send (local first) and of a get
    // (remote first). The local folder does not exist, so its size shows at once; the get's
    // count asks a loopback port where nothing listens rather than the example server.
    CTransferJob job = working;
    job.SetLocalPath("/home/ann/site");
    job.SetServerPath("/public_html");
    CTransferJob jobSaved = job;
    CTROXWizardDlg main;
    main.BuildSheet(&job, &jobSaved, &settings, "");
    CWizardSheet& sheet = main.Sheet();
    sheet.SetActivePage(3);
    count(Save(sheet, folder, QStringLiteral("04-mode")));
    sheet.Next();
    count(Save(sheet, folder, QStringLiteral("05-local-send")));
    sheet.SetActivePage(5);
    count(Save(sheet, folder, QStringLiteral("06-remote-send")));

    job.SetServer("127.0.0.1");
    job.m_port = 1;
    job.SetServerPath("");
    job.SetGet();
    sheet.SetActivePage(3);
    sheet.Next();
    count(Save(sheet, folder, QStringLiteral("07-remote-get")));
    sheet.SetActivePage(5);
    count(Save(sheet, folder, QStringLiteral("08-local-get")));
    main.DeletePages();
  }

  {
    CServerAdv dialog(&working);
    working.SetProxy("proxy.example.com:8080");
    count(SaveDialog(dialog, folder, QStringLiteral("10-server-advanced")));
  }
  {
    CPassPrompt dialog(&working);
    count(SaveDialog(dialog, folder, QStringLiteral("11-password-prompt")));
  }
  {
    CSettingsDialog dialog;
    dialog.m_settings = settings;
    count(SaveDialog(dialog, folder, QStringLiteral("12-settings")));
  }
  {
    CAbout dialog;
    dialog.InitOnce();
    count(Save(dialog, folder, QStringLiteral("13-about")));
    dialog.OnToggle();
    count(Save(dialog, folder, QStringLiteral("14-about-versions")));
  }

  {
    // The advanced sheet over a job with a rule of each kind, and its rule dialogs.
    CTransferJob job = working;
    job.SetTransferType(1);
    for (const char* extension : {"*.html", "*.php", "*.css"}) job.AddSelect(extension);
    job.SetSelectMode(2);
    job.AddChmod("*.cgi", "755");
    job.AddChmod("*.html", "644");
    job.AddChmod("*.pl", "700");
    job.AddConnScript("SITE UMASK 022");
    job.AddConnScript("NLST,Y");
    job.AddTranScript("SITE CHMOD 644 %s");
    job.AddDiscScript("NOOP");
    CTabbedSheet sheet(QStringLiteral("Varnook FTP - Transfer Advanced Settings"));
    AddAdvancedPages(sheet, &job, true);
    sheet.InitOnce();
    const char* names[] = {"50-advanced-type", "51-advanced-select", "52-advanced-chmod",
                           "53-advanced-script"};
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
      sheet.SetActivePage(i);
      sheet.adjustSize();
      count(Save(sheet, folder, QString::fromLatin1(names[i])));
    }
  }
  {
    CAddSel dialog;
    dialog.m_extension = "*.html";
    count(SaveDialog(dialog, folder, QStringLiteral("54-extension")));
  }
  {
    CAddChmod dialog;
    dialog.m_extension = "*.cgi";
    dialog.m_mode = 755;
    count(SaveDialog(dialog, folder, QStringLiteral("55-permissions")));
  }
  {
    CAddScript dialog;
    dialog.m_script.type = "Tran";
    dialog.m_script.command = "SITE CHMOD 644 %s";
    count(SaveDialog(dialog, folder, QStringLiteral("56-script-command")));
  }
  count(SaveMessage("Please enter the permissions as three digits from 0 to 7, for example 644.",
                    "Varnook FTP", MsgIcon::Warning, MsgButtons::Ok, folder,
                    QStringLiteral("57-permissions-refused")));

  {
    // A send two thirds of the way through, with the log box folded and unfolded.
    CTransferJob job = working;
    job.SetLocalPath("/home/ann/site");
    job.SetServerPath("/public_html");
    CTROXWizardDlg main;
    CTranProg dialog(&job, &main);
    TranProgSnapshot moment;
    const char* const lines[] = {
        "Connecting to ftp.example.com ...",
        "220 ftp.example.com FTP server ready.",
        "5872025 bytes to transfer.",
        "Sending /home/ann/site/index.html in ASCII mode ...",
        "Sending /home/ann/site/style.css in ASCII mode ...",
        "Sending /home/ann/site/images/banner.jpg in BINARY mode ...",
        "Sending /home/ann/site/images/gallery/harbour-at-dawn.jpg in BINARY mode ...",
    };
    for (const char* line : lines) {
      moment.log += std::string(line) + "\r\n";
      moment.status = line;
    }
    moment.bytesTotal = 5872025;
    moment.bytesDone = 3915000;
    dialog.ShowPreview(moment, 14000);
    count(Save(dialog, folder, QStringLiteral("30-progress")));
    dialog.OnToggleLog();
    count(Save(dialog, folder, QStringLiteral("31-progress-log")));
  }
  count(SaveMessage(
      "An error has occurred during transfer : Error 12003\n\n550 Permission "
      "denied.\n\n/home/ann/site/images/banner.jpg",
      "Varnook FTP", MsgIcon::Error, MsgButtons::Ok, folder, QStringLiteral("32-transfer-error")));

  count(
      SaveMessage("Unable to access cryptographic service provider.\r\nPasswords will be saved "
                  "without encryption.\r\n\r\nDo you want to see this message each time "
                  "Varnook\r\nFTP Wizard starts?",
                  "Varnook FTP Wizard", MsgIcon::Warning, MsgButtons::YesNo, folder,
                  QStringLiteral("20-crypto-warning")));
  count(SaveMessage("Some settings have been changed. Are you sure that you want to exit?",
                    "Varnook FTP", MsgIcon::Question, MsgButtons::YesNo, folder,
                    QStringLiteral("21-cancel-question")));
  count(SaveMessage("Invalid Server Address", "Varnook FTP", MsgIcon::Error, MsgButtons::Ok, folder,
                    QStringLiteral("22-invalid-server")));
  count(SaveMessage("Server MRUs deleted.", "Varnook FTP", MsgIcon::Information, MsgButtons::Ok,
                    folder, QStringLiteral("23-mru-deleted")));
  count(SaveMessage("Failed to load /home/ann/missing.trx", "Varnook FTP", MsgIcon::Error,
                    MsgButtons::Ok, folder, QStringLiteral("24-failed-load")));

  SaveToolsDialogs(folder, count);

  CDialogHost::Get().EndScript();
  return failures == 0 ? 0 : 1;
}
