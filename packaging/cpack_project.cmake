# Read by cpack at packing time. A build made for the end-to-end tests lets WebDriver control
# its web view; it must never reach users as a package.
if(CPACK_QUILLET_AUTOMATION)
  message(FATAL_ERROR
          "This build was configured with QUILLET_AUTOMATION=ON for the end-to-end tests; "
          "configure it with -DQUILLET_AUTOMATION=OFF before packing it.")
endif()
