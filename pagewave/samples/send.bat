# SEND.BAT: PAGEWAVE's Alt+Z Send on a Linux host. The sysop's shell runs it
# with the caller's line as standard input and output, and with F (the name
# typed, DOS or host form as the shell sees it), P (the port) and B (the
# speed) in the environment. Zmodem; change sz to sb (Ymodem) or sx (Xmodem).
exec sz -b -- "$F"
