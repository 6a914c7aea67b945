#include "tessary_app/settings.hpp"

#include <filesystem>
#include <memory>
#include <system_error>

#include <QSettings>
#include <QString>

#include "tessary_app/launch.hpp"

namespace tessary_app {

namespace {

std::unique_ptr<QSettings>& store() {
  static std::unique_ptr<QSettings> settings;
  return settings;
}

}  // namespace

void startSettings() {
  if (!scripted()) {
    store() = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                          QStringLiteral("Tessary"), QStringLiteral("Tessary"));
    return;
  }
  const Path prefs = roots().sandbox / "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(prefs, ec);  // the store's own write then decides
  store() = std::make_unique<QSettings>(QString::fromStdString((prefs / "defaults").string()),
                                        QSettings::IniFormat);
  // Every scripted run starts from empty settings.
  store()->clear();
  store()->sync();
}

QSettings& defaults() {
  if (!store()) startSettings();
  return *store();
}

}  // namespace tessary_app
