@echo off
rem Installs the orvel.dll of this release archive into the agent's plug-in folder, or, run by
rem rollback.cmd, puts the copy it kept back:
rem
rem   tools\install.cmd "<plug-in folder>"
rem
rem The new file is checked against the archive's SHA256SUMS (rollback: against the digest kept with the
rem copy) before anything changes. The installed orvel.dll is kept as orvel.dll.previous, with its digest in
rem orvel.dll.previous.sha256, for rollback.cmd. The agent may have orvel.dll loaded: a loaded file cannot
rem be overwritten or deleted, but it can be renamed, so it becomes orvel.dll.old, which goes once no
rem process has it loaded. An orvel.dll.old that an earlier upgrade left, whose restart never came, is
rem still loaded: it is moved aside as orvel.dll.old.1 (.2, ...) and goes with the others.
rem
rem Exit status:
rem   0  done: orvel.dll is the new file (or was already), no old copy is left
rem   1  failed, and nothing in the plug-in folder changed; the message says why
rem   2  done, but an old copy (orvel.dll.old*) is still loaded: the agent must restart before it can go;
rem      run the script again after the restart, or delete the orvel.dll.old* files then
rem
rem Only what cmd.exe has on every Windows (and Wine) is used: no && or || after a program (Wine's cmd
rem runs both sides), and every file operation is checked by looking at the file afterwards, since del of
rem a loaded file prints "Access denied." and leaves the error level at 0.
setlocal
set "self=install.cmd"
set "kit=%~dp0"
set "sha256=%kit%orvel-sha256.exe"
set "mode=install"
set "outcome=this release's orvel.dll"
if /i "%~1"=="/rollback" (
  set "mode=rollback"
  set "self=rollback.cmd"
  set "outcome=the kept copy"
  shift
)
set "folder=%~1"
if "%folder%"=="" goto usage
if not exist "%folder%\" goto no_folder
if not exist "%sha256%" goto no_checker
set "dll=%folder%\orvel.dll"
if "%mode%"=="rollback" goto check_previous

rem The archive's orvel.dll, as its SHA256SUMS lists it.
set "source=%kit%..\orvel.dll"
set "sums=%kit%..\SHA256SUMS"
if not exist "%source%" goto no_source
"%sha256%" --check "%sums%" orvel.dll "%source%" >nul
if errorlevel 1 goto bad_source
goto stage

:check_previous
set "source=%folder%\orvel.dll.previous"
set "sums=%folder%\orvel.dll.previous.sha256"
if not exist "%source%" goto no_previous
"%sha256%" --check "%sums%" orvel.dll "%source%" >nul
if errorlevel 1 goto bad_previous

:stage
rem Installed already (the same release again, or a rollback to the copy in place): only old copies may
rem still have to go, and the kept copy stays what it is.
if not exist "%dll%" goto fresh
"%sha256%" --check "%sums%" orvel.dll "%dll%" >nul
if not errorlevel 1 goto remove_old
:fresh
rem Everything new goes in beside the installed file first, so that a failure leaves it as it was.
call :remove "%dll%.new"
call :remove "%dll%.previous.new"
call :remove "%dll%.previous.sha256.new"
copy /b /y "%source%" "%dll%.new" >nul 2>&1
"%sha256%" --check "%sums%" orvel.dll "%dll%.new" >nul
if errorlevel 1 goto bad_copy
rem A rollback keeps the copy it came from; the file it replaces is the newer release's, in its archive.
if "%mode%"=="rollback" goto move_leftover
if not exist "%dll%" goto move_leftover
copy /b /y "%dll%" "%dll%.previous.new" >nul 2>&1
pushd "%folder%"
"%sha256%" orvel.dll >orvel.dll.previous.sha256.new
set "digest=%errorlevel%"
popd
if not "%digest%"=="0" goto bad_copy
"%sha256%" --check "%dll%.previous.sha256.new" orvel.dll "%dll%.previous.new" >nul
if errorlevel 1 goto bad_copy

:move_leftover
set "aside="
if not exist "%dll%.old" goto replace
for /l %%n in (1,1,99) do if not defined aside if not exist "%dll%.old.%%n" set "aside=orvel.dll.old.%%n"
if not defined aside goto bad_leftover
ren "%dll%.old" %aside% >nul 2>&1
if exist "%dll%.old" goto bad_leftover

:replace
if not exist "%dll%" goto put_new
ren "%dll%" orvel.dll.old >nul 2>&1
if exist "%dll%" goto not_renamed
:put_new
ren "%dll%.new" orvel.dll >nul 2>&1
if not exist "%dll%" goto not_put
if not exist "%dll%.previous.new" goto remove_old
call :remove "%dll%.previous"
call :remove "%dll%.previous.sha256"
ren "%dll%.previous.new" orvel.dll.previous >nul 2>&1
ren "%dll%.previous.sha256.new" orvel.dll.previous.sha256 >nul 2>&1

:remove_old
rem A wildcard with a folder in quotes matches nothing in Wine's for: the pattern goes without one.
pushd "%folder%"
for %%f in (orvel.dll.old*) do del /f /q "%%f" >nul 2>&1
popd
if exist "%dll%.old*" goto still_loaded
echo %self%: done: %dll% is %outcome%
exit /b 0

:still_loaded
echo %self%: done: %dll% is %outcome%; the old copy is still loaded by a process:
pushd "%folder%"
for %%f in (orvel.dll.old*) do echo   %folder%\%%f
popd
echo %self%: restart the agent, then run %self% again or delete the file above
exit /b 2

:remove
if exist "%~1" del /f /q "%~1" >nul 2>&1
exit /b 0

:undo
call :remove "%dll%.new"
call :remove "%dll%.previous.new"
call :remove "%dll%.previous.sha256.new"
if defined aside if not exist "%dll%.old" ren "%folder%\%aside%" orvel.dll.old >nul 2>&1
exit /b 0

:usage
echo %self%: name the plug-in folder: %self% "C:\Program Files\Agent\plugins"
exit /b 1
:no_folder
echo %self%: no such folder: %folder%
exit /b 1
:no_checker
echo %self%: %sha256% is missing: run the script from the tools folder of the unpacked archive
exit /b 1
:no_source
echo %self%: %source% is missing: run the script from the tools folder of the unpacked archive
exit /b 1
:bad_source
echo %self%: %source% does not match %sums%: the download is damaged; nothing was changed
exit /b 1
:no_previous
echo %self%: %source% is missing: there is no kept copy to go back to; nothing was changed
exit /b 1
:bad_previous
echo %self%: %source% does not match the digest kept with it; nothing was changed
exit /b 1
:bad_copy
call :undo
echo %self%: cannot write a checked copy into %folder%; nothing was changed
exit /b 1
:bad_leftover
call :undo
echo %self%: cannot move %dll%.old aside; nothing was changed
exit /b 1
:not_renamed
call :undo
echo %self%: cannot rename %dll%; nothing was changed
exit /b 1
:not_put
ren "%dll%.old" orvel.dll >nul 2>&1
call :undo
echo %self%: cannot put the new file in place of %dll%; nothing was changed
exit /b 1
