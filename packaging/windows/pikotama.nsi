; The installer: the unpacked game (STAGE) into Program Files\pikotama, a
; Start-menu shortcut, and an uninstaller that removes what it put there and
; nothing else (the score in %APPDATA%\pikotama stays the player's). Silent
; with /S; /D=FOLDER chooses the folder.
;   makensis -DSTAGE=folder -DOUT=setup.exe -DVERSION=1.0 pikotama.nsi
; A 64-bit installer for the 64-bit game (Windows runs it as it runs the
; game; a 32-bit one would need 32-bit support the game itself never does).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
Name "ピコタマ ${VERSION}"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\pikotama"
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\pikotama"

Section
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\pikotama.exe"
  File "${STAGE}\README.txt"
  SetOutPath "$INSTDIR\dat"
  File "${STAGE}\dat\*.*"
  SetOutPath "$INSTDIR\font"
  File "${STAGE}\font\*.*"
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}\licences\*.*"
  SetOutPath "$INSTDIR"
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

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\ピコタマ.lnk"
  Delete "$INSTDIR\pikotama.exe"
  Delete "$INSTDIR\README.txt"
  RMDir /r "$INSTDIR\dat"
  RMDir /r "$INSTDIR\font"
  RMDir /r "$INSTDIR\licences"
  Delete "$INSTDIR\uninstall.exe"
  ; The lock files the game makes beside its files hold nothing.
  Delete "$INSTDIR\sav.dat.lock"
  Delete "$INSTDIR\settings.txt.lock"
  ; Only when empty: a score or settings saved beside the game stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
