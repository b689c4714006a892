# The Debian package of the program, built from an installation of this build folder:
#   cpack -G DEB --config <build>/CPackConfig.cmake   (scripts/package.sh)
# It installs under /usr what `cmake --install` lays out (bin/vantor, lib/vantor, share/vantor,
# the desktop entry and the icon) and names the Debian packages the program needs: the shared
# libraries it and its workbook module link (Qt 6, QScintilla, QuaZip, libpq), found by
# dpkg-shlibdeps, and what it uses without linking it (docs/desktop-and-package.md).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvane for Symfoware")
set(CPACK_PACKAGE_CONTACT "Kelvane for Symfoware <vantor@localhost>" CACHE STRING "The maintainer the Debian package names")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "データベースの開発と管理のためのデスクトップツール")
# The package's long description, after the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "オブジェクトの一覧と定義の編集、データの表示と編集、SQL の実行、スクリプトの実行、
統計情報、インデックスの提案、テストデータの作成、COPY によるロード、
pg_dump と pg_restore によるバックアップとリストア、オブジェクトの比較、
Excel の定義書の出力を一つのウィンドウで行います。")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program and its module link, with the versions they were built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What it needs without linking it: pg_dump and pg_restore of the backup and restore windows
# (and psql), the window system's plug-in of Qt, the icon engine and icons, the Japanese font
# and Qt's own texts in Japanese.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "postgresql-client, qt6-qpa-plugins, libqt6svg6, breeze-icon-theme, fonts-noto-cjk, qt6-translations-l10n")
# The debug information stays in the build; the package holds the stripped program.
set(CPACK_STRIP_FILES ON)
# Every component of the installation, as `cmake --install` lays it out.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
