# Tests of the core that the Windows build leaves out, per test executable as a GoogleTest negative filter.
# Each group is Linux-only by its nature; the Windows side of the same behaviour is tested in tests/windows.

# the Linux stand-ins for drives, paths and the desktop folder (Wine prefix, home folder, XDG user dirs)
set(KESTRUN_NOT_ON_WINDOWS_test_platform "WinePrefix.*:CaseInsensitiveDrive.*:Drives.*:DesktopFolder.*")

# the POSIX locale variables; catalogue paths expected with "/" where the lookup joins the executable folder's
# Windows form with "\"
string(JOIN ":" KESTRUN_NOT_ON_WINDOWS_test_i18n "LanguageCode.UserLanguageFromEnvironmentThenLocale"
    "Lookup.FullCodeFolderFirstThenTwoLetterFolder:Lookup.CatalogueWithoutUtf8IsTurnedOffWithOneWarning")

# a Windows-form path mapped through a Wine prefix; symbolic links in the way of entries
string(JOIN ":" KESTRUN_NOT_ON_WINDOWS_test_archive "ArchiveTest.WindowsFormPath:ArchiveTest.OverwritesExistingFilesAndLinks"
    "ArchiveTest.AnEntryThroughAFolderLinkThatIsTheArchiveIsRefused:ArchiveTest.NothingIsWrittenThroughAFolderThatIsALink")

# a Windows-form path mapped onto the home folder as drive C
set(KESTRUN_NOT_ON_WINDOWS_test_net "DownloadFile.LocalPathInWindowsFormIsMappedAndShownAsGiven")

# lnkinfo's checks are of our own writer's bytes, which the Windows build does not write with; the others hold our
# own format's answers where the shell's object gives its own:
# texts outside the ANSI code page (IShellLinkA is 8-bit), a relative target made absolute by SetPath, the show
# command (Wine's Load reports 1 whatever the file holds), a target longer than MAX_PATH (Wine's GetPath answers
# S_OK with a few bytes of junk), Linux drive mapping of the link file, and fixtures read back through Load. tests/windows checks the shell's object against our reader and writer instead.
string(JOIN ":" KESTRUN_NOT_ON_WINDOWS_test_shelllink "Lnkinfo.*:ShellLinkPaths.*:ShellLinkFixtures.*"
    "ShellLinkFile.EveryPropertyRoundTrips:ShellLinkFile.ShowCommandIsReadThroughTheTableOnly"
    "ShellLinkFile.TextsReadBackHoldAtMost255Characters")

# symbolic links to the secret key or its folder, and POSIX modes
set(KESTRUN_NOT_ON_WINDOWS_test_release "ReleaseTool.ASecretKeyReachedThroughALinkOrOpenToOthersIsRefused")

# a folder of the installation replaced by a symbolic link
set(KESTRUN_NOT_ON_WINDOWS_test_wizard "Uninstall.NothingIsRemovedThroughAFolderThatIsALink")
