# ORVANE_SANITIZE selects sanitizers for the whole build: "address;undefined" or "thread".
if(ORVANE_SANITIZE)
  string(REPLACE ";" "," _orvane_san "${ORVANE_SANITIZE}")
  add_compile_options(-fsanitize=${_orvane_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_orvane_san})
endif()
