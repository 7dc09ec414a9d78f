; The installer: the unpacked game (STAGE) into Program Files\pikotama, a
; Start-menu shortcut, a desktop shortcut if chosen, and an uninstaller that
; removes exactly the files it put there, then each folder only if it is
; empty: the player's own files, a score or settings saved beside the game,
; and the score in %APPDATA%\pikotama stay. In English or Japanese, as the
; system's language is. Silent with /S; /D=FOLDER chooses the folder (last on
; the line), /DESKTOP adds the desktop shortcut.
;   makensis -DSTAGE=folder -DOUT=setup.exe -DVERSION=1.0 -DICON=pikotama.ico
;            -DINSTALL_LIST=install.nsh -DREMOVE_LIST=remove.nsh pikotama.nsi
; (the two lists are made from STAGE by file_list.cmake).
; A 64-bit installer for the 64-bit game (Windows runs it as it runs the
; game; a 32-bit one would need 32-bit support the game itself never does).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
Name "ピコタマ ${VERSION}"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\pikotama"
SetCompressor /SOLID lzma
BrandingText "ピコタマ ${VERSION}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
; The installer runs elevated: the game is started through the shell, as the
; player, so that it sees the folder as the player does.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(StartNow)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartGame
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is used where the system's language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString StartNow ${LANG_ENGLISH} "Start ピコタマ now"
LangString StartNow ${LANG_JAPANESE} "ピコタマを今すぐ始める"
LangString GameSection ${LANG_ENGLISH} "ピコタマ (required)"
LangString GameSection ${LANG_JAPANESE} "ピコタマ (必須)"
LangString DesktopSection ${LANG_ENGLISH} "Desktop shortcut"
LangString DesktopSection ${LANG_JAPANESE} "デスクトップのショートカット"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\pikotama"

Section "$(GameSection)" SecGame
  SectionIn RO
  SetShellVarContext all
  !include "${INSTALL_LIST}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\ピコタマ.lnk" "$INSTDIR\pikotama.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "ピコタマ ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pikotama.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "$(DesktopSection)" SecDesktop
  SetShellVarContext all
  CreateShortcut "$DESKTOP\ピコタマ.lnk" "$INSTDIR\pikotama.exe"
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOP" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
FunctionEnd

Function StartGame
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\pikotama.exe"'
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\ピコタマ.lnk"
  Delete "$DESKTOP\ピコタマ.lnk"
  !include "${REMOVE_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  ; The lock files the game makes beside its files hold nothing.
  Delete "$INSTDIR\sav.dat.lock"
  Delete "$INSTDIR\settings.txt.lock"
  ; Only when empty: a score or settings saved beside the game, or the
  ; player's own files, stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
