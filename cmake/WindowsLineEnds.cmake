# Copies a text file with CR LF line ends: cmake -DIN=FILE -DOUT=FILE -P WindowsLineEnds.cmake
# The input has bare line feeds (groff's output, the sources).
file(READ "${IN}" text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
