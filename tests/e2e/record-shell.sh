#!/bin/sh
# Stands in for the web browser and the mail program that Wine's winebrowser
# starts: notes each request (its arguments, one line) beside itself.
printf '%s\n' "$*" >>"$(dirname "$0")/shell-requests.log"
