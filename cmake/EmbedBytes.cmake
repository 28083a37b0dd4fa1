# embed_bytes(<file> <bytes var> <count var>): the file's bytes as the body of a C char array
# ('\x..', entries, 16 to a line) and how many there are. A byte array rather than a raw string,
# so nothing in the text can end the literal. Used by the scripts that embed text files.
function(embed_bytes file bytes_var count_var)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  set(bytes "")
  set(offset 0)
  while(offset LESS hex_length)
    string(SUBSTRING "${hex}" ${offset} 48 chunk)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chunk "${chunk}")
    string(APPEND bytes "${chunk}\n    ")
    math(EXPR offset "${offset} + 48")
  endwhile()
  set(${bytes_var} "${bytes}" PARENT_SCOPE)
  set(${count_var} ${byte_count} PARENT_SCOPE)
endfunction()
